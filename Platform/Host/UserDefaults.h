#pragma once
// The platform's user defaults: a typed key-value store that keeps the player preferences between
// runs. Values are numbers, each with the one-letter type code of its kind ("c" "C" "s" "S" "i" "I"
// "l" "L" "q" "Q" for the signed and unsigned integers of 8 to 64 bits, "f" and "d" for single and
// double precision), or UTF-8 strings.
//
// The store lives in one SQLite file. Opening reads every value into memory; setters change the
// memory copy and mark the key; Synchronize writes the marked keys in one transaction. A crash
// between two synchronisations loses the values set since the last one, never the file (SQLite's
// write-ahead log, synchronous commits). A store opened with an empty path keeps its values in
// memory only.
//
// Safe to use from several threads: one mutex guards the memory copy and the database handle. A
// synchronisation costs one transaction (one log write and its fsync) whatever the number of keys.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

struct sqlite3;

namespace host
{
struct UserDefaultsValue
{
    enum Kind
    {
        kNumber,
        kString
    };
    Kind kind = kString;
    // For numbers: the type code, and the value in the field that fits its kind.
    char numberType = 0;
    int64_t integer = 0;
    double real = 0.0;
    std::string text;

    static bool IsIntegerType(char type);
    static bool IsRealType(char type) { return type == 'f' || type == 'd'; }
};

class UserDefaults
{
public:
    UserDefaults() = default;
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Opens (creating when missing) the store file at path and loads its values; unsynchronised
    // changes of a previously open file are written first. False, with the reason in error, when the
    // file cannot be opened or read: the store then holds nothing and stays in memory only.
    bool Open(const std::string& path, std::string* error);
    // Writes pending changes, then closes the file; the store is empty afterwards.
    void Close();
    bool IsPersistent() const { return m_Database != nullptr; }

    // An integer of the given type code (see above); the value is kept with 64 bits whatever the code.
    void SetInteger(const std::string& key, char type, int64_t value);
    // A floating-point number, type "f" or "d".
    void SetReal(const std::string& key, char type, double value);
    void SetString(const std::string& key, const std::string& value);
    void Remove(const std::string& key);
    // False when the key holds nothing.
    bool Get(const std::string& key, UserDefaultsValue& value) const;

    // Writes every key changed since the last synchronisation in one transaction. True when there
    // was nothing to write or the transaction committed; false, with the reason in error, when it
    // failed: the changes stay pending for the next attempt.
    bool Synchronize(std::string* error);
    size_t GetPendingChangeCount() const;

private:
    bool LoadAll(std::string* error);
    bool WritePending(std::string* error);

    mutable std::mutex m_Mutex;
    sqlite3* m_Database = nullptr;
    std::map<std::string, UserDefaultsValue, std::less<>> m_Values;
    std::set<std::string, std::less<>> m_Pending;
};
} // namespace host
