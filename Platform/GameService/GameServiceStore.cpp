/*
 * Keeps the service's players, friendships, achievements, leaderboards and scores in SQLite
 * tables. Open creates the connection that the other methods share through m_Database; until it
 * succeeds a statement cannot be prepared, and the call that needs one fails with "the store is
 * not open". A request prepares a short-lived ServiceStatement, binds its values, steps through
 * the rows and copies them into plain records. Failures travel back as false plus a message that
 * Fail builds from the connection's last error. Most of the logic is SQL, but LoadScores ranks in
 * memory: best score per player, then filter, sort, number and cut.
 */
#include "Platform/GameService/GameServiceStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>

namespace gameservice
{
namespace
{
// Every table is created only if absent, so opening an existing file keeps its content. The
// ordinal columns are integer primary keys, which SQLite fills in on insert; reads sort by them to
// return rows in the order they were first stored. UNIQUE on achievement_descriptions.id and on
// achievements (player, id) is what the ON CONFLICT clauses below rely on. The scores table has no
// key, so one player can have many rows in a category.
const char* const kServiceSchema =
                                   "CREATE TABLE IF NOT EXISTS players (id TEXT PRIMARY KEY, alias TEXT, photo BLOB);"
                                   "CREATE TABLE IF NOT EXISTS friends (player TEXT, friend TEXT, "
                                   "  PRIMARY KEY (player, friend));"
                                   "CREATE TABLE IF NOT EXISTS achievement_descriptions (ordinal INTEGER PRIMARY KEY, "
                                   "  id TEXT UNIQUE, title TEXT, achieved TEXT, unachieved TEXT, hidden INTEGER, "
                                   "  points INTEGER, image BLOB);"
                                   "CREATE TABLE IF NOT EXISTS achievements (ordinal INTEGER PRIMARY KEY, player TEXT, "
                                   "  id TEXT, percent REAL, reported INTEGER, UNIQUE (player, id));"
                                   "CREATE TABLE IF NOT EXISTS leaderboards (category TEXT PRIMARY KEY, title TEXT);"
                                   "CREATE TABLE IF NOT EXISTS scores (category TEXT, player TEXT, value INTEGER, "
                                   "  date INTEGER);";

// A prepared statement with its values bound by position; finalised on scope exit.
class ServiceStatement
{
public:
    // A null database or SQL that fails to prepare leaves m_Statement null. Nothing is reported
    // here: the binds and Step notice it, so callers check only the final result.
    ServiceStatement(sqlite3* database, const char* sql)
    {
        if (database != nullptr)
            sqlite3_prepare_v2(database, sql, -1, &m_Statement, nullptr);
    }
    // Finalising a null statement does nothing, so a failed prepare needs no special case.
    ~ServiceStatement() { sqlite3_finalize(m_Statement); }
    // A copy would finalise the same statement a second time.
    ServiceStatement(const ServiceStatement&) = delete;
    ServiceStatement& operator=(const ServiceStatement&) = delete;

    // True while the statement exists and no bind has failed; Step refuses to run otherwise.
    bool Ok() const { return m_Statement != nullptr && m_Bound; }
    // Parameter positions count from 1, matching ?1 in the SQL. SQLITE_TRANSIENT makes SQLite take
    // its own copy, so the string may die before the statement runs. A failed bind keeps m_Bound
    // false through the rest of the chain, so a later success cannot hide it.
    ServiceStatement& Text(int index, const std::string& text)
    {
        m_Bound = m_Bound && m_Statement != nullptr &&
                  sqlite3_bind_text(m_Statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    ServiceStatement& Integer(int index, int64_t value)
    {
        m_Bound = m_Bound && m_Statement != nullptr && sqlite3_bind_int64(m_Statement, index, value) == SQLITE_OK;
        return *this;
    }
    ServiceStatement& Real(int index, double value)
    {
        m_Bound = m_Bound && m_Statement != nullptr && sqlite3_bind_double(m_Statement, index, value) == SQLITE_OK;
        return *this;
    }
    // An empty image is stored as NULL: "no image".
    ServiceStatement& Blob(int index, const ImageBytes& bytes)
    {
        if (m_Statement == nullptr)
            m_Bound = false;
        else if (bytes.empty())
            m_Bound = m_Bound && sqlite3_bind_null(m_Statement, index) == SQLITE_OK;
        else
            m_Bound = m_Bound && sqlite3_bind_blob(m_Statement, index, bytes.data(), int(bytes.size()),
                                                   SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return Ok() ? sqlite3_step(m_Statement) : SQLITE_MISUSE; }
    // For statements that return no rows. One that yields a row gives false here, since Step then
    // returns SQLITE_ROW.
    bool Run() { return Step() == SQLITE_DONE; }

    // Columns count from 0, unlike bind positions. The text is fetched before its byte count
    // because fetching may convert the value, and the count must describe the converted text. NULL
    // reads as an empty string.
    std::string ColumnText(int column) const
    {
        const unsigned char* text = sqlite3_column_text(m_Statement, column);
        return text != nullptr ? std::string(reinterpret_cast<const char*>(text),
                                             size_t(sqlite3_column_bytes(m_Statement, column)))
                               : std::string();
    }
    int64_t ColumnInteger(int column) const { return sqlite3_column_int64(m_Statement, column); }
    double ColumnReal(int column) const { return sqlite3_column_double(m_Statement, column); }
    // NULL and a zero-length blob both come back as a null pointer and give an empty image.
    ImageBytes ColumnBlob(int column) const
    {
        const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(m_Statement, column));
        return bytes != nullptr ? ImageBytes(bytes, bytes + sqlite3_column_bytes(m_Statement, column)) : ImageBytes();
    }
    // Ask this before reading the column: SQLite does not define the type once a read has
    // converted the value.
    bool ColumnIsNull(int column) const { return sqlite3_column_type(m_Statement, column) == SQLITE_NULL; }

private:
    // Owned by this object; null when the prepare failed.
    sqlite3_stmt* m_Statement = nullptr;
    // Starts true so that a statement without parameters can run; one failed bind clears it for
    // good.
    bool m_Bound = true;
};

constexpr int64_t kSecondsPerDay = 24 * 60 * 60;

// The oldest date that still counts, inclusive. With now = 1000000, scope 0 gives 913600 and scope
// 1 gives 395200. Any value other than 0 and 1 means all time.
int64_t EarliestDateOfTimeScope(int32_t timeScope, int64_t now)
{
    switch (timeScope)
    {
    case 0:
        return now - kSecondsPerDay;
    case 1:
        return now - 7 * kSecondsPerDay;
    default:
        return INT64_MIN;
    }
}

// Higher value first; on a tie the earlier date wins, so 500 scored at date 10 ranks ahead of 500
// scored at date 20. The player ID settles what is left, which makes the order of different
// players total and their ranks the same on every load.
bool RanksBefore(const ServiceScore& a, const ServiceScore& b)
{
    if (a.value != b.value)
        return a.value > b.value;
    if (a.date != b.date)
        return a.date < b.date;
    return a.playerID < b.playerID;
}
} // namespace

GameServiceStore::~GameServiceStore()
{
    // Closing needs all statements finalised first; they are locals of the methods, so none
    // outlives its call. A null connection is accepted.
    sqlite3_close(m_Database);
}

// Always returns false, so callers can write "Run() || Fail(...)". Call it straight after the
// failing step: sqlite3_errmsg describes the connection's most recent call, and another call in
// between would replace the message.
bool GameServiceStore::Fail(const char* what, std::string& error) const
{
    error = std::string(what) + ": " + (m_Database != nullptr ? sqlite3_errmsg(m_Database) : "the store is not open");
    return false;
}

// Any earlier connection is closed first, which discards an in-memory store. If opening fails,
// m_Database stays null and the old connection is not restored.
bool GameServiceStore::Open(const std::string& path, std::string& error)
{
    sqlite3_close(m_Database);
    m_Database = nullptr;
    sqlite3* database = nullptr;
    const std::string file = path.empty() ? ":memory:" : path;
    // SQLITE_OPEN_NOMUTEX leaves out SQLite's own lock on the connection, so two threads must not
    // use this store at the same time.
    if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK ||
        sqlite3_exec(database, kServiceSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
    {
        // SQLite can hand back a connection even when opening fails. Its message is copied before
        // the close, which frees it, and the close is still needed to release the handle.
        error = "Cannot open the game service store \"" + file + "\": " +
                (database != nullptr ? sqlite3_errmsg(database) : "out of memory");
        sqlite3_close(database);
        return false;
    }
    // Published only once the schema is in place, so the other methods never see a connection
    // without its tables.
    m_Database = database;
    return true;
}

// Replaces the whole row, so storing a known player with an empty photo removes the old one. The
// record's isFriend is not stored; Players works it out from the friends table.
bool GameServiceStore::PutPlayer(const ServicePlayer& player, const ImageBytes& photo, std::string& error)
{
    ServiceStatement statement(m_Database, "INSERT OR REPLACE INTO players (id, alias, photo) VALUES (?1, ?2, ?3)");
    statement.Text(1, player.playerID).Text(2, player.alias).Blob(3, photo);
    return statement.Run() || Fail("Cannot store the player", error);
}

bool GameServiceStore::PutFriendship(const std::string& playerID, const std::string& friendID, std::string& error)
{
    // Friendship goes both ways.
    for (int direction = 0; direction < 2; ++direction)
    {
        // For "G:1" and "G:2" this stores (G:1, G:2), then (G:2, G:1), so either player's list is
        // a plain lookup by the first column. IGNORE makes repeating a friendship a success that
        // changes nothing.
        ServiceStatement statement(m_Database, "INSERT OR IGNORE INTO friends (player, friend) VALUES (?1, ?2)");
        statement.Text(1, direction == 0 ? playerID : friendID).Text(2, direction == 0 ? friendID : playerID);
        if (!statement.Run())
            return Fail("Cannot store the friendship", error);
    }
    return true;
}

bool GameServiceStore::PutAchievementDescription(const ServiceAchievementDescription& description,
                                                 const ImageBytes& image, std::string& error)
{
    // Updating in place keeps the row's ordinal, so an edited description keeps its position in
    // the list; INSERT OR REPLACE would give it a new one. The image is overwritten too, and an
    // empty one clears it.
    ServiceStatement statement(m_Database,
                               "INSERT INTO achievement_descriptions (id, title, achieved, unachieved, hidden, points, "
                               "image) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (id) DO UPDATE SET "
                               "title = ?2, achieved = ?3, unachieved = ?4, hidden = ?5, points = ?6, image = ?7");
    statement.Text(1, description.identifier)
        .Text(2, description.title)
        .Text(3, description.achievedDescription)
        .Text(4, description.unachievedDescription)
        .Integer(5, description.hidden ? 1 : 0)
        .Integer(6, description.maximumPoints)
        .Blob(7, image);
    return statement.Run() || Fail("Cannot store the achievement description", error);
}

// Storing a category again changes only its title; its scores are in another table and stay.
bool GameServiceStore::PutLeaderboard(const std::string& category, const std::string& title, std::string& error)
{
    ServiceStatement statement(m_Database, "INSERT OR REPLACE INTO leaderboards (category, title) VALUES (?1, ?2)");
    statement.Text(1, category).Text(2, title);
    return statement.Run() || Fail("Cannot store the leaderboard", error);
}

// Returns friends in the order they were stored. If a step fails midway, ids holds the rows read
// so far, so use it only when the result is true.
bool GameServiceStore::FriendIDs(const std::string& playerID, std::vector<std::string>& ids, std::string& error)
{
    ids.clear();
    ServiceStatement statement(m_Database, "SELECT friend FROM friends WHERE player = ?1 ORDER BY rowid");
    statement.Text(1, playerID);
    int step;
    while ((step = statement.Step()) == SQLITE_ROW)
        ids.push_back(statement.ColumnText(0));
    return step == SQLITE_DONE || Fail("Cannot read the friends", error);
}

// Runs one query per ID, which keeps the caller's order and repeats a player whose ID is repeated.
// An unknown ID yields no row and is skipped without error: asking for A, X, B with X unknown
// returns A, B.
bool GameServiceStore::Players(const std::string& localPlayerID, const std::vector<std::string>& ids,
                               std::vector<ServicePlayer>& players, std::string& error)
{
    players.clear();
    for (const std::string& id : ids)
    {
        ServiceStatement statement(m_Database,
                                   "SELECT alias, EXISTS (SELECT 1 FROM friends WHERE player = ?2 AND friend = ?1) "
                                   "FROM players WHERE id = ?1");
        statement.Text(1, id).Text(2, localPlayerID);
        const int step = statement.Step();
        if (step == SQLITE_ROW)
            players.push_back(ServicePlayer{id, statement.ColumnText(0), statement.ColumnInteger(1) != 0});
        else if (step != SQLITE_DONE)
            return Fail("Cannot read the players", error);
    }
    return true;
}

// An unknown player and a player whose photo is NULL get the same "no photo" answer; a database
// error gets its own message. The photo argument is written only on success.
bool GameServiceStore::PlayerPhoto(const std::string& playerID, ImageBytes& photo, std::string& error)
{
    ServiceStatement statement(m_Database, "SELECT photo FROM players WHERE id = ?1");
    statement.Text(1, playerID);
    const int step = statement.Step();
    if (step == SQLITE_ROW && !statement.ColumnIsNull(0))
    {
        photo = statement.ColumnBlob(0);
        return true;
    }
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        return Fail("Cannot read the photo", error);
    error = "The player has no photo.";
    return false;
}

bool GameServiceStore::AchievementDescriptions(std::vector<ServiceAchievementDescription>& descriptions,
                                               std::string& error)
{
    descriptions.clear();
    ServiceStatement statement(m_Database, "SELECT id, title, achieved, unachieved, hidden, points FROM "
                                           "achievement_descriptions ORDER BY ordinal");
    int step;
    while ((step = statement.Step()) == SQLITE_ROW)
        descriptions.push_back(ServiceAchievementDescription{
            statement.ColumnText(0), statement.ColumnText(1), statement.ColumnText(2), statement.ColumnText(3),
            statement.ColumnInteger(4) != 0, int32_t(statement.ColumnInteger(5))});
    return step == SQLITE_DONE || Fail("Cannot read the achievement descriptions", error);
}

// Works as PlayerPhoto does: an unknown achievement and one without an image give the same
// message, and image is left alone on failure.
bool GameServiceStore::AchievementImage(const std::string& identifier, ImageBytes& image, std::string& error)
{
    ServiceStatement statement(m_Database, "SELECT image FROM achievement_descriptions WHERE id = ?1");
    statement.Text(1, identifier);
    const int step = statement.Step();
    if (step == SQLITE_ROW && !statement.ColumnIsNull(0))
    {
        image = statement.ColumnBlob(0);
        return true;
    }
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        return Fail("Cannot read the achievement image", error);
    error = "The achievement has no image.";
    return false;
}

// The left join keeps progress on achievements that have no description; COALESCE then reports
// them as not hidden. Completion is not stored but derived from the percentage on each read.
bool GameServiceStore::Achievements(const std::string& playerID, std::vector<ServiceAchievement>& achievements,
                                    std::string& error)
{
    achievements.clear();
    ServiceStatement statement(m_Database,
                               "SELECT a.id, a.percent, a.reported, COALESCE(d.hidden, 0) FROM achievements a "
                               "LEFT JOIN achievement_descriptions d ON d.id = a.id WHERE a.player = ?1 "
                               "ORDER BY a.ordinal");
    statement.Text(1, playerID);
    int step;
    while ((step = statement.Step()) == SQLITE_ROW)
    {
        const double percent = statement.ColumnReal(1);
        achievements.push_back(ServiceAchievement{statement.ColumnText(0), percent, percent >= 100.0,
                                                  statement.ColumnInteger(3) != 0, statement.ColumnInteger(2)});
    }
    return step == SQLITE_DONE || Fail("Cannot read the achievements", error);
}

bool GameServiceStore::ReportAchievement(const std::string& playerID, const std::string& identifier, double percent,
                                         int64_t date, std::string& error)
{
    // In the update, the bare percent is the value already stored, so progress never goes down: 60
    // followed by 40 stays 60, yet the reported date still moves to the later report. The clamp
    // turns 150 into 100 and -5 into 0 before binding.
    ServiceStatement statement(m_Database, "INSERT INTO achievements (player, id, percent, reported) VALUES "
                                           "(?1, ?2, ?3, ?4) ON CONFLICT (player, id) DO UPDATE SET "
                                           "percent = MAX(percent, ?3), reported = ?4");
    statement.Text(1, playerID).Text(2, identifier).Real(3, std::clamp(percent, 0.0, 100.0)).Integer(4, date);
    return statement.Run() || Fail("Cannot report the achievement", error);
}

// Removes the player's progress but not the descriptions. A player without any progress is a
// success too.
bool GameServiceStore::ResetAchievements(const std::string& playerID, std::string& error)
{
    ServiceStatement statement(m_Database, "DELETE FROM achievements WHERE player = ?1");
    statement.Text(1, playerID);
    return statement.Run() || Fail("Cannot reset the achievements", error);
}

bool GameServiceStore::ReportScore(const std::string& playerID, const std::string& category, int64_t value,
                                   int64_t date, std::string& error)
{
    // Every report adds a row, even one lower than before. LoadScores needs the history: an old
    // record falls outside the last day, and the best of today's scores must then be found. The
    // category need not exist in leaderboards.
    ServiceStatement statement(m_Database, "INSERT INTO scores (category, player, value, date) VALUES (?1, ?2, ?3, ?4)");
    statement.Text(1, category).Text(2, playerID).Integer(3, value).Integer(4, date);
    return statement.Run() || Fail("Cannot report the score", error);
}

bool GameServiceStore::LoadScores(const std::string& localPlayerID, const LeaderboardQuery& query, int64_t now,
                                  LeaderboardResult& result, std::string& error)
{
    result = LeaderboardResult{};
    {
        ServiceStatement title(m_Database, "SELECT title FROM leaderboards WHERE category = ?1");
        title.Text(1, query.category);
        const int step = title.Step();
        // A category without a leaderboard row is not an error: the title stays empty and its
        // scores are still ranked.
        if (step == SQLITE_ROW)
            result.title = title.ColumnText(0);
        else if (step != SQLITE_DONE)
            return Fail("Cannot read the leaderboard", error);
    }

    // Each player's best score in the time scope.
    std::map<std::string, ServiceScore> best;
    ServiceStatement scores(m_Database, "SELECT player, value, date FROM scores WHERE category = ?1 AND date >= ?2");
    scores.Text(1, query.category).Integer(2, EarliestDateOfTimeScope(query.timeScope, now));
    int step;
    while ((step = scores.Step()) == SQLITE_ROW)
    {
        ServiceScore score{query.category, scores.ColumnText(0), scores.ColumnInteger(1), scores.ColumnInteger(2), "", 0};
        // emplace leaves an existing entry alone, so the first score is kept unless a later one
        // ranks before it. Reading 300, 500, 400 for one player ends with 500. Equal values keep
        // the earlier date.
        auto [entry, inserted] = best.emplace(score.playerID, score);
        if (!inserted && RanksBefore(score, entry->second))
            entry->second = score;
    }
    if (step != SQLITE_DONE)
        return Fail("Cannot read the scores", error);

    // The allowed list takes part only when the query names players or asks for friends; in the
    // other cases it stays empty and the filter below lets everyone through.
    std::vector<std::string> allowed = query.playerIDs;
    const bool byPlayers = !allowed.empty();
    if (!byPlayers && query.playerScope == 1)
    {
        if (!FriendIDs(localPlayerID, allowed, error))
            return false;
        // Added after the call because FriendIDs clears the list it fills. Without it the local
        // player would be missing from the friends' ranking.
        allowed.push_back(localPlayerID);
    }
    std::vector<ServiceScore> ranked;
    for (auto& [player, score] : best)
        if ((!byPlayers && query.playerScope != 1) || std::find(allowed.begin(), allowed.end(), player) != allowed.end())
            ranked.push_back(score);
    std::sort(ranked.begin(), ranked.end(), RanksBefore);
    // Ranks are given after filtering and before the range is cut. The local player's score is
    // therefore found even when it lies outside the requested range, and its rank counts only the
    // players who passed the filter.
    for (size_t i = 0; i < ranked.size(); ++i)
    {
        ranked[i].rank = int32_t(i + 1);
        ranked[i].formattedValue = std::to_string(ranked[i].value);
        if (ranked[i].playerID == localPlayerID)
        {
            result.hasLocalPlayerScore = true;
            result.localPlayerScore = ranked[i];
        }
    }
    // Counts all ranked players, not just those returned, so a caller can tell how far it can
    // page.
    result.maxRange = uint32_t(ranked.size());
    // A start below 1 becomes 1 and a negative count becomes 0, which returns no scores. The
    // 64-bit types keep first + count from overflowing for any 32-bit query values.
    const int64_t first = byPlayers ? 1 : std::max<int64_t>(1, query.from);
    const int64_t count = byPlayers ? int64_t(ranked.size()) : std::max<int64_t>(0, query.count);
    // Stops at the end of the range or of the ranking, whichever comes first. With 25 ranked
    // players, from 21 and count 10 return ranks 21 to 25, held at indexes 20 to 24.
    for (int64_t rank = first; rank < first + count && rank <= int64_t(ranked.size()); ++rank)
        result.scores.push_back(ranked[size_t(rank - 1)]);
    return true;
}
} // namespace gameservice
