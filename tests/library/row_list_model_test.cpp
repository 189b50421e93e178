/*
 * Checks that RowListModel turns one list of rows into another through inserts, removals, moves
 * and updates, without resetting the model. Rows are maps with an id and a text; rowsOf builds
 * them from a spaced string of ids and idsOf reads them back from the model, so a case is just two
 * short strings.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "widgets/shared/row_list_model.h"

namespace sonavi {
namespace {

QVariantList rowsOf(const QString& ids, const QString& text = QStringLiteral("x")) {
  QVariantList rows;
  // Skipping empty parts makes an empty string mean no rows instead of one row with a blank id.
  // For example, "a b" gives the texts "xa" and "xb".
  for (const QString& id : ids.split(' ', Qt::SkipEmptyParts)) {
    rows << QVariantMap{{"id", id}, {"text", text + id}};
  }
  return rows;
}

QString idsOf(const RowListModel& model) {
  QStringList ids;
  for (int i = 0; i < model.rowCount(); ++i) {
    ids << model.data(model.index(i), Qt::UserRole).toMap().value("id").toString();
  }
  return ids.join(' ');
}

// Every change of rows lands on the wanted rows through row operations the
// model checker accepts, never through a reset.
TEST(RowListModel, ReachesAnyOrderByRowOperations) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"", "a b c"},      {"a b c", ""},        {"a b c", "a b c"},   {"a b c", "c b a"},  {"a b c", "b c"},
      {"a b c", "a x c"}, {"a b c d", "d a c"}, {"a b", "x a y b z"}, {"a a b", "a b"},    {"a b c", "c a b d"},
  };
  for (const auto& [from, to] : cases) {
    RowListModel model;
    // Checks the model's signals and indexes as they change; Fatal aborts the run at the first
    // broken rule.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows(rowsOf(from));
    // Attached after the first setRows, so only the step between the two lists is judged.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setRows(rowsOf(to));
    EXPECT_EQ(idsOf(model), to) << from.toStdString() << " -> " << to.toStdString();
    EXPECT_EQ(model.rows(), rowsOf(to));
    EXPECT_EQ(resets.count(), 0);
  }
}

TEST(RowListModel, AChangedRowIsUpdatedInPlaceAndNothingElseMoves) {
  RowListModel model;
  model.setRows(rowsOf("a b c"));
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
  QVariantList next = rowsOf("a b c");
  // Same id with a new text, so the row counts as changed and not as replaced.
  next[1] = QVariantMap{{"id", "b"}, {"text", "played to 0:09"}};
  model.setRows(next);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
  EXPECT_EQ(inserted.count() + removed.count() + moved.count(), 0);
  model.setRows(next);  // the same rows again: no signal at all
  EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace sonavi
