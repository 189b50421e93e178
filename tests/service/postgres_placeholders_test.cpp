// The placeholders of the service's statements as libpq is sent them, and the database location
// as the service prints it.
#include <gtest/gtest.h>

#include "db/database.h"
#include "db/postgres_connection.h"

namespace sonavi::service::test {
namespace {

TEST(PostgresPlaceholdersTest, QuestionMarksBecomeNumberedParameters) {
  struct Case {
    const char* sql;
    const char* sent;
  };
  const Case cases[] = {
      {"SELECT 1", "SELECT 1"},
      {"DELETE FROM t WHERE a = ? AND b <= ?", "DELETE FROM t WHERE a = $1 AND b <= $2"},
      {"WHERE a = ?1 AND (?2 IS NULL OR b >= ?2) LIMIT ?10", "WHERE a = $1 AND ($2 IS NULL OR b >= $2) LIMIT $10"},
      {"IN (SELECT jsonb_array_elements_text(?2::jsonb))", "IN (SELECT jsonb_array_elements_text($2::jsonb))"},
      {"WHERE s = 'what?' AND a = ?", "WHERE s = 'what?' AND a = $1"},
      {"WHERE s = 'it''s ?' AND a = ?", "WHERE s = 'it''s ?' AND a = $1"},
      {"SELECT \"odd?name\" FROM t WHERE a = ?", "SELECT \"odd?name\" FROM t WHERE a = $1"},
      {"VALUES (?, ?, ?)", "VALUES ($1, $2, $3)"},
  };
  for (const auto& c : cases) EXPECT_EQ(postgresPlaceholders(c.sql), c.sent) << c.sql;
}

TEST(DatabaseLocationTest, APasswordInTheUrlIsNotShown) {
  struct Case {
    const char* location;
    const char* shown;
  };
  const Case cases[] = {
      {"/var/lib/sonavi/service.db", "/var/lib/sonavi/service.db"},
      {"postgresql://sonavi@127.0.0.1:5432/sonavi", "postgresql://sonavi@127.0.0.1:5432/sonavi"},
      {"postgresql://sonavi:s3cret@127.0.0.1:5432/sonavi", "postgresql://sonavi:***@127.0.0.1:5432/sonavi"},
      {"postgres://u:p@db/x?sslmode=require", "postgres://u:***@db/x?sslmode=require"},
      {"postgresql://127.0.0.1:5432/sonavi", "postgresql://127.0.0.1:5432/sonavi"},
      // libpq also takes the password as a parameter of the URL.
      {"postgresql://sonavi@db/x?password=s3cret", "postgresql://sonavi@db/x?password=***"},
      {"postgresql://db/x?sslmode=require&password=s3cret&application_name=a",
       "postgresql://db/x?sslmode=require&password=***&application_name=a"},
      {"postgresql://u:p@db/x?password=q", "postgresql://u:***@db/x?password=***"},
      {"postgresql://db/x?passfile=/etc/pgpass", "postgresql://db/x?passfile=/etc/pgpass"},
      {"postgresql://db:5432/x?password=a@b", "postgresql://db:5432/x?password=***"},
  };
  for (const auto& c : cases) EXPECT_EQ(locationForLog(c.location), c.shown) << c.location;
}

}  // namespace
}  // namespace sonavi::service::test
