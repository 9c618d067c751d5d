// The database layer's naming rules, which the OpenStreetMap importer reads
// through the extension: table names and connection settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "roadmesh/database/pg_session.h"

using namespace roadmesh;

namespace {

// One name for split_table_name, with either the parts it must yield or the words its refusal must
// hold.
struct NameCase {
    std::string name;
    std::vector<std::string> parts;  // empty: refused
    std::string fault;               // part of the refusal's text
};

// GoogleTest prints a failing case's parameter with this; it finds the operator because it shares
// a namespace with NameCase.
std::ostream& operator<<(std::ostream& out, const NameCase& c) { return out << "'" << c.name << "'"; }

}  // namespace

class TableNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(TableNames, SplitIntoTableOrSchemaAndTable) {
    const NameCase& c = GetParam();
    if (!c.parts.empty()) {
        EXPECT_EQ(split_table_name(c.name), c.parts);
        return;
    }
    try {
        split_table_name(c.name);
        // FAIL() records the failure and returns without throwing DatabaseError, so the handler
        // below cannot swallow it.
        FAIL() << "accepted";
    } catch (const DatabaseError& e) {
        // An empty fault would be found in every message, so a refused case has to name one.
        EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
    }
}

// A double quote counts as quoting only at the start of a part: a_"q.r"s splits at its dot into
// a_"q and r"s, while the dot in "My.Schema" belongs to the name. A doubled quote inside quotes
// yields one. The NUL case passes its length, 3, since a plain literal would end at the NUL and
// become the valid name a. In "a.b." the count of parts is refused before the empty last one.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableNames,
    ::testing::Values(NameCase{"links", {"links"}, ""}, NameCase{"Mixed Case", {"Mixed Case"}, ""},
                      NameCase{"public.links", {"public", "links"}, ""},
                      NameCase{"\"My.Schema\".\"Links\"", {"My.Schema", "Links"}, ""},
                      NameCase{"a_\"q.r\"s", {"a_\"q", "r\"s"}, ""}, NameCase{"\"quote\"\"d\"", {"quote\"d"}, ""},
                      NameCase{"", {}, "empty part"}, NameCase{"a.", {}, "empty part"},
                      NameCase{".a", {}, "empty part"}, NameCase{"\"\"", {}, "empty part"},
                      NameCase{"\"a\"b", {}, "unexpected text after a quoted identifier"},
                      NameCase{"\"open", {}, "unterminated quoted identifier"},
                      NameCase{std::string("a\0b", 3), {}, "NUL"},
                      // A third part could only name the database connected to;
                      // the server never takes a fourth.
                      NameCase{"db.public.links", {}, "table name 'db.public.links': expected table or schema.table"},
                      NameCase{"\"x.y\".b.c", {}, "expected table or schema.table"},
                      NameCase{"a.b.c.d", {}, "expected table or schema.table"},
                      NameCase{"a.b.", {}, "expected table or schema.table"}));

namespace {

// A case may set only variables listed here: any other would neither be cleared beforehand nor put
// back.
const char* const pg_variables[] = {"PGHOST", "PGHOSTADDR", "PGPORT", "PGDATABASE", "PGUSER", "PGSERVICE"};

// The PG* variables of one case, the process's own put back afterwards.
class Environment {
public:
    // All listed variables are saved and cleared before the case's own are set, so settings of the
    // machine running the tests cannot leak in.
    explicit Environment(const std::map<std::string, std::string>& set) {
        for (const char* name : pg_variables) {
            const char* value = std::getenv(name);
            // Copied before unsetenv, which may invalidate the pointer from getenv. An unset
            // variable is kept as nullopt, apart from one set to an empty string, because the two
            // must be restored differently.
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(name);
        }
        for (const auto& [name, value] : set) setenv(name.c_str(), value.c_str(), 1);
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

struct SettingsCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::string conninfo;
    std::map<std::string, std::string> environment;
    std::vector<std::string> present;  // keyword='value' texts
    std::vector<std::string> absent;   // keyword= texts
};

// Spelled out instead of taken from connection_defaults(), so that a changed default fails the
// cases.
const std::vector<std::string> all_defaults = {"host='localhost'", "port='5432'", "dbname='testdb'",
                                               "user='postgres'"};

}  // namespace

class ConnectionSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(ConnectionSettings, DefaultsFillWhatNothingNames) {
    const SettingsCase& c = GetParam();
    const Environment environment(c.environment);
    // The space in front lets the first setting match like the later ones, as a whole keyword. A
    // present text needs a space after it too, so its value must end there; an absent "host=" has
    // none and rules out every value.
    const std::string settings = " " + resolve_connection_settings(c.conninfo);
    for (const std::string& text : c.present) EXPECT_NE(settings.find(" " + text + " "), std::string::npos) << settings;
    for (const std::string& text : c.absent) EXPECT_EQ(settings.find(" " + text), std::string::npos) << settings;
}

// A default is left out once its setting is named elsewhere: hostaddr stands in for host, and
// PGDATABASE counts even when empty. A service, from the string or from PGSERVICE, holds back all
// four defaults, yet a dbname given beside it stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionSettings,
    ::testing::Values(
        SettingsCase{"nothing_named", "", {}, all_defaults, {}},
        SettingsCase{"host_given", "host=h", {}, {"host='h'", "port='5432'"}, {"host='localhost'"}},
        SettingsCase{"hostaddr_given", "hostaddr=10.0.0.1", {}, {"hostaddr='10.0.0.1'", "user='postgres'"},
                     {"host="}},
        SettingsCase{"environment_names_host", "", {{"PGHOST", "h"}}, {"dbname='testdb'"}, {"host="}},
        SettingsCase{"empty_variable_still_names", "", {{"PGDATABASE", ""}}, {"host='localhost'"}, {"dbname="}},
        SettingsCase{"uri", "postgresql://u@h:5433/db", {},
                     {"user='u'", "host='h'", "port='5433'", "dbname='db'"}, {"user='postgres'", "dbname='testdb'"}},
        SettingsCase{"service_given", "service=s", {}, {"service='s'"}, {"host=", "port=", "dbname=", "user="}},
        SettingsCase{"service_in_environment", "dbname=d", {{"PGSERVICE", "s"}}, {"dbname='d'"},
                     {"host=", "port=", "user="}},
        SettingsCase{"quotes_kept", "dbname='it\\'s'", {}, {"dbname='it\\'s'"}, {}}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

TEST(ConnectionSettings, MalformedStringIsRefusedWithoutRepeatingIt) {
    const Environment environment({});
    try {
        // The second word has no equals sign, which makes the string malformed after a password
        // has already been given.
        resolve_connection_settings("password=hunter2 nonsense");
        FAIL() << "accepted";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos) << e.what();
    }
}

// What the README promises where nothing names a setting.
TEST(ConnectionSettings, DefaultsAreTheDocumentedOnes) {
    // Collected in a map, so the order of the defaults does not matter, but a missing, extra or
    // changed one does.
    std::map<std::string, std::string> values;
    for (const ConnectionDefault& d : connection_defaults()) values[d.keyword] = d.value;
    EXPECT_EQ(values, (std::map<std::string, std::string>{
                          {"host", "localhost"}, {"port", "5432"}, {"dbname", "testdb"}, {"user", "postgres"}}));
}
