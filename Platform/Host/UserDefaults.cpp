/*
 * Keeps typed preferences in memory and mirrors them to one SQLite table. Changes update the map
 * and record the key as pending; synchronising or closing then writes the pending keys in one
 * transaction. Opening loads the table into the map, so later reads do not go to disk. One mutex
 * guards the map, the pending keys and the connection, and the private load and write helpers
 * expect the caller to hold it. With an empty path there is no database, and values last until the
 * store is closed.
 */
#include "Platform/Host/UserDefaults.h"

#include <sqlite3.h>

#include <cstring>

namespace host
{
namespace
{
// The type column: a number's type code, or this for strings.
constexpr char kStringType = '@';

// One prepared statement, finalised however the scope is left.
class Statement
{
public:
    // A failed prepare leaves the pointer null, which callers test through Get; finalising null
    // does nothing.
    Statement(sqlite3* database, const char* sql) { sqlite3_prepare_v2(database, sql, -1, &m_Statement, nullptr); }
    ~Statement() { sqlite3_finalize(m_Statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* Get() const { return m_Statement; }

private:
    sqlite3_stmt* m_Statement = nullptr;
};

void SetError(std::string* error, sqlite3* database, const char* what)
{
    // A null handle means SQLite could not allocate the connection, so there is no message to ask
    // it for.
    if (error != nullptr)
        *error = std::string(what) + ": " + (database != nullptr ? sqlite3_errmsg(database) : "out of memory");
}

bool Execute(sqlite3* database, const char* sql, std::string* error)
{
    if (sqlite3_exec(database, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    SetError(error, database, sql);
    return false;
}

// Fills parameters 2 and 3; the caller binds the key as 1. For a number, the type code picks the
// field that is stored, so a value with a real type code must have been set through SetReal.
bool BindValue(sqlite3_stmt* statement, const UserDefaultsValue& value)
{
    char type = value.kind == UserDefaultsValue::kString ? kStringType : value.numberType;
    if (sqlite3_bind_text(statement, 2, &type, 1, SQLITE_TRANSIENT) != SQLITE_OK)
        return false;
    if (value.kind == UserDefaultsValue::kString)
        return sqlite3_bind_text(statement, 3, value.text.data(), int(value.text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    if (UserDefaultsValue::IsRealType(value.numberType))
        return sqlite3_bind_double(statement, 3, value.real) == SQLITE_OK;
    return sqlite3_bind_int64(statement, 3, value.integer) == SQLITE_OK;
}

// False for a row this store did not write (an unknown type code): it is left alone in the file.
bool ReadValue(sqlite3_stmt* statement, UserDefaultsValue& value)
{
    const unsigned char* type = sqlite3_column_text(statement, 1);
    if (type == nullptr || sqlite3_column_bytes(statement, 1) != 1)
        return false;
    char code = char(type[0]);
    if (code == kStringType)
    {
        value.kind = UserDefaultsValue::kString;
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 2));
        // The byte count is asked for after the text, since fetching the text may convert the
        // value and change its length. Using the count also keeps embedded zero bytes.
        value.text.assign(text != nullptr ? text : "", size_t(sqlite3_column_bytes(statement, 2)));
        return true;
    }
    value.kind = UserDefaultsValue::kNumber;
    value.numberType = code;
    if (UserDefaultsValue::IsRealType(code))
    {
        value.real = sqlite3_column_double(statement, 2);
        return true;
    }
    // The integer is read before its code is checked; for an unknown code the caller discards the
    // value.
    value.integer = sqlite3_column_int64(statement, 2);
    return UserDefaultsValue::IsIntegerType(code);
}
} // namespace

bool UserDefaultsValue::IsIntegerType(char type)
{
    // strchr also finds the terminating zero, so a type of 0 has to be refused first.
    return type != 0 && std::strchr("cCiIsSlLqQ", type) != nullptr;
}

UserDefaults::~UserDefaults()
{
    Close();
}

bool UserDefaults::Open(const std::string& path, std::string* error)
{
    // Close locks the mutex itself, so it must finish before the lock below is taken; the other
    // order would lock the same mutex twice.
    Close();
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (path.empty())
        return true;
    // NOMUTEX turns off SQLite's own locking of the connection, so calls on it rely on m_Mutex.
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
    {
        SetError(error, database, path.c_str());
        // SQLite usually hands back a handle even when opening fails. It still has to be closed,
        // after its message has been read.
        sqlite3_close(database);
        return false;
    }
    // Lets a statement wait up to two seconds for another connection's lock before it fails as
    // busy.
    sqlite3_busy_timeout(database, 2000);
    // The write-ahead log commits with one synced append; FULL syncs it at every commit, so a
    // committed synchronisation survives a power cut.
    bool ready = Execute(database, "PRAGMA journal_mode=WAL", error) &&
                 Execute(database, "PRAGMA synchronous=FULL", error) &&
                 Execute(database,
                         "CREATE TABLE IF NOT EXISTS defaults (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, "
                         "value) WITHOUT ROWID",
                         error);
    // LoadAll reads through m_Database, so it is set before the set-up is known to have worked and
    // cleared again on failure.
    m_Database = database;
    if (!ready || !LoadAll(error))
    {
        sqlite3_close(m_Database);
        m_Database = nullptr;
        m_Values.clear();
        return false;
    }
    return true;
}

bool UserDefaults::LoadAll(std::string* error)
{
    Statement select(m_Database, "SELECT key, type, value FROM defaults");
    if (select.Get() == nullptr)
    {
        SetError(error, m_Database, "reading the stored values");
        return false;
    }
    int step;
    while ((step = sqlite3_step(select.Get())) == SQLITE_ROW)
    {
        const char* key = reinterpret_cast<const char*>(sqlite3_column_text(select.Get(), 0));
        UserDefaultsValue value;
        if (key != nullptr && ReadValue(select.Get(), value))
            m_Values[std::string(key, size_t(sqlite3_column_bytes(select.Get(), 0)))] = std::move(value);
    }
    if (step == SQLITE_DONE)
        return true;
    SetError(error, m_Database, "reading the stored values");
    return false;
}

void UserDefaults::Close()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Database != nullptr)
    {
        WritePending(nullptr);
        sqlite3_close(m_Database);
        m_Database = nullptr;
    }
    m_Values.clear();
    m_Pending.clear();
}

void UserDefaults::SetInteger(const std::string& key, char type, int64_t value)
{
    UserDefaultsValue entry;
    entry.kind = UserDefaultsValue::kNumber;
    entry.numberType = type;
    entry.integer = value;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Values[key] = std::move(entry);
    m_Pending.insert(key);
}

void UserDefaults::SetReal(const std::string& key, char type, double value)
{
    UserDefaultsValue entry;
    entry.kind = UserDefaultsValue::kNumber;
    entry.numberType = type;
    entry.real = value;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Values[key] = std::move(entry);
    m_Pending.insert(key);
}

void UserDefaults::SetString(const std::string& key, const std::string& value)
{
    UserDefaultsValue entry;
    entry.text = value;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Values[key] = std::move(entry);
    m_Pending.insert(key);
}

void UserDefaults::Remove(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Values.erase(key);
    // The key is pending although its value is gone: that absence is what makes WritePending
    // delete the row.
    m_Pending.insert(key);
}

bool UserDefaults::Get(const std::string& key, UserDefaultsValue& value) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto found = m_Values.find(key);
    if (found == m_Values.end())
        return false;
    // Copied under the lock, so the caller's value is not affected by later changes from other
    // threads.
    value = found->second;
    return true;
}

bool UserDefaults::Synchronize(std::string* error)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return WritePending(error);
}

size_t UserDefaults::GetPendingChangeCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Pending.size();
}

bool UserDefaults::WritePending(std::string* error)
{
    // Without a database this reports success, and the keys stay pending.
    if (m_Database == nullptr || m_Pending.empty())
        return true;
    // IMMEDIATE takes the write lock up front, so a database that stays busy fails here, before
    // any row is touched.
    if (!Execute(m_Database, "BEGIN IMMEDIATE", error))
        return false;
    bool written = true;
    {
        Statement upsert(m_Database, "INSERT OR REPLACE INTO defaults (key, type, value) VALUES (?1, ?2, ?3)");
        Statement remove(m_Database, "DELETE FROM defaults WHERE key = ?1");
        written = upsert.Get() != nullptr && remove.Get() != nullptr;
        for (auto key = m_Pending.begin(); written && key != m_Pending.end(); ++key)
        {
            // The value is looked up now, not when it was changed, so the latest state is written.
            // Setting a key to 1 and then 2 stores 2; setting it and then removing it runs the
            // delete, which succeeds even if no such row exists.
            auto found = m_Values.find(*key);
            sqlite3_stmt* statement = found != m_Values.end() ? upsert.Get() : remove.Get();
            // A statement that has been stepped must be reset before it accepts new bindings.
            sqlite3_reset(statement);
            written = sqlite3_bind_text(statement, 1, key->data(), int(key->size()), SQLITE_TRANSIENT) == SQLITE_OK &&
                      (found == m_Values.end() || BindValue(statement, found->second)) &&
                      sqlite3_step(statement) == SQLITE_DONE;
        }
    }
    if (written && Execute(m_Database, "COMMIT", error))
    {
        // Keys are forgotten only once the commit has succeeded, so after a failure the next call
        // tries them again.
        m_Pending.clear();
        return true;
    }
    // When COMMIT is what failed, Execute has already filled in the error.
    if (!written)
        SetError(error, m_Database, "writing the preferences");
    sqlite3_exec(m_Database, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}
} // namespace host
