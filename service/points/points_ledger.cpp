/*
 * Keeps a current balance per account beside a log of the changes that led to it. Changes go
 * through apply, which writes both tables in one transaction, so the stored balance equals
 * balance_after of the account's latest entry. The balance is read straight from its own row,
 * never summed from the log, and transactions returns a filtered page of the log together with
 * that balance.
 */
#include "points/points_ledger.h"

#include "http/api_error.h"
#include "common/time_text.h"
#include "common/utf8_text.h"

namespace sonavi::service {

PointsLedger::PointsLedger(Database& db) : _db(db) {
  // Safe to repeat on every start, since existing tables and the index are kept. The id column's
  // definition comes from the database object, and the index follows the account filter and the
  // date and id order that transactions uses.
  Database::Transaction tx(_db);
  _db.exec(
      std::string("CREATE TABLE IF NOT EXISTS points_balance (account_id TEXT PRIMARY KEY, balance BIGINT NOT NULL);"
                  "CREATE TABLE IF NOT EXISTS points_transactions (id ") +
      _db.autoIdColumn() +
      ", account_id TEXT NOT NULL, trans_date BIGINT NOT NULL,"
      " trans_type BIGINT NOT NULL, trans_points BIGINT NOT NULL, balance_after BIGINT NOT NULL,"
      " trans_note TEXT);"
      "CREATE INDEX IF NOT EXISTS points_transactions_by_account"
      " ON points_transactions (account_id, trans_date, id);");
  tx.commit();
}

int64_t PointsLedger::balance(const std::string& accountId) {
  Database::Transaction tx(_db, {});
  auto st = _db.prepare("SELECT balance FROM points_balance WHERE account_id = ?");
  st.bind(1, accountId);
  // An account without a row has had no change yet and counts as 0.
  return st.step() ? st.integer(0) : 0;
}

int64_t PointsLedger::apply(const std::string& accountId, int64_t points, TransType type, const std::string& note) {
  if (!isValidUtf8(note)) throw ApiError::badRequest("a points note must be UTF-8 text");
  Database::Transaction tx(_db, {Database::accountKey(accountId)});
  // Read inside the transaction that writes the result, so the check and the update belong
  // together.
  const int64_t before = balance(accountId);
  const int64_t after = before + points;
  // With a balance of 30, points of -30 leave 0 and pass, while -31 gives -1 and is refused before
  // either table is touched.
  if (after < 0)
    throw ApiError(402, "INSUFFICIENT_BALANCE", "点数余额不足，请充值后再试",
                   "the balance " + std::to_string(before) + " does not cover " + std::to_string(-points) + " points");
  // The first change inserts the row; later ones replace the balance with the computed total, not
  // add to it.
  _db.prepare("INSERT INTO points_balance (account_id, balance) VALUES (?, ?)"
              " ON CONFLICT(account_id) DO UPDATE SET balance = excluded.balance")
      .bind(1, accountId)
      .bind(2, after)
      .run();
  // The points keep their sign, and an empty note is stored as NULL, which transactions returns as
  // JSON null.
  _db.prepare("INSERT INTO points_transactions (account_id, trans_date, trans_type, trans_points, balance_after,"
              " trans_note) VALUES (?, ?, ?, ?, ?, ?)")
      .bind(1, accountId)
      .bind(2, nowMs())
      .bind(3, static_cast<int>(type))
      .bind(4, points)
      .bind(5, after)
      .bind(6, note.empty() ? std::optional<std::string>() : std::optional<std::string>(note))
      .run();
  tx.commit();
  return after;
}

Json PointsLedger::transactions(const std::string& accountId, const TransactionQuery& query) {
  Database::Transaction tx(_db, {});
  // An absent bound is a NULL; the CAST gives it a type where PostgreSQL cannot see one.
  const std::string filter =
      " WHERE account_id = ?1 AND (CAST(?2 AS BIGINT) IS NULL OR trans_date >= ?2)"
      " AND (CAST(?3 AS BIGINT) IS NULL OR trans_date <= ?3) AND (CAST(?4 AS BIGINT) IS NULL OR trans_type = ?4)";
  // Both statements share the filter, so numbers 1 to 4 must mean the same in each; the page query
  // adds 5 and 6 after them.
  auto bindFilter = [&](Statement& st) {
    st.bind(1, accountId).bind(2, query.startMs).bind(3, query.endMs);
    if (query.transType) st.bind(4, *query.transType);
    else st.bindNull(4);
  };
  // Counts every match of the filter, not just the page, so a caller can work out how many pages
  // there are.
  auto count = _db.prepare("SELECT COUNT(*) FROM points_transactions" + filter);
  bindFilter(count);
  count.step();
  const int64_t total = count.integer(0);

  // The id settles the order of entries made in the same millisecond, so pages do not shuffle
  // them.
  auto rows = _db.prepare(
      "SELECT id, trans_date, trans_type, trans_points, balance_after, trans_note FROM points_transactions" + filter +
      " ORDER BY trans_date DESC, id DESC LIMIT ?5 OFFSET ?6");
  bindFilter(rows);
  // Pages count from 1: page 3 of 20 skips 40 rows.
  rows.bind(5, query.pageSize).bind(6, (query.page - 1) * query.pageSize);
  Json list = Json::array();
  while (rows.step()) {
    Json item;
    item["id"] = rows.integer(0);
    item["transDate"] = formatApiTime(rows.integer(1));
    item["transType"] = rows.integer(2);
    item["transPoints"] = rows.integer(3);
    item["balanceAfter"] = rows.integer(4);
    const auto note = rows.optionalText(5);
    item["transNote"] = note ? Json(*note) : Json(nullptr);
    list.push_back(std::move(item));
  }
  Json out;
  out["transactions"] = std::move(list);
  // The account's current balance, whatever dates or type the filter selects.
  out["balance"] = balance(accountId);
  out["total"] = total;
  out["page"] = query.page;
  out["pageSize"] = query.pageSize;
  return out;
}

}  // namespace sonavi::service
