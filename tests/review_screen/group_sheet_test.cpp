// The group manager sheet: rows, counts, marks and creating groups.
#include "screens/review/group_manager_sheet.h"
#include "review_screen_fixture.h"

namespace sonavi::test {
namespace {

// Adds groups with chosen creation times on top of the review screen fixture, and reduces rows to
// their names for comparing order.
class GroupSheetTest : public ReviewScreenTest {
 protected:
  std::shared_ptr<Group> addGroup(const QString& id, const QString& name, int minutesAfter) {
    auto g = std::make_shared<Group>();
    g->id = id;
    g->name = name;
    // The LL keeps the product in 64 bits; in 32 bits it would overflow from 36 minutes on.
    g->createdAt = _clock->now().addMicros(minutesAfter * 60LL * 1000000);
    storage().addGroup(g);
    return g;
  }
  static QStringList names(const QVariantList& rows) {
    QStringList out;
    for (const auto& r : rows) out << r.toMap().value("name").toString();
    return out;
  }
};

// group_2 is added first but created a minute later, and the sheet still lists it after group_1.
// The default group leads, although its row was not added here.
TEST_F(GroupSheetTest, RowsShowCountsTheCurrentGroupAndTheDefaultIcon) {
  addGroup("group_2", "新概念", 2);
  addGroup("group_1", "六级", 1);
  addWord("apple");
  addWord("abandon", "group_1");
  addAudioFile("file-1");
  addSentence("s1", 0, 1000, "group_1");
  // Belongs to group_1 without being in the review pool. The sheet counts it anyway, which is why
  // the group shows two sentences with s1.
  auto outside = std::make_shared<Sentence>();
  outside->id = "s_not_in_pool";
  outside->audioFileId = "file-1";
  outside->groupId = "group_1";
  storage().addSentences({outside});
  setCurrentGroup("group_1");

  GroupManagerSheetState sheet;
  const QVariantList rows = sheet.rows();
  EXPECT_EQ(names(rows), (QStringList{"默认分组", "六级", "新概念"}));
  const QVariantMap def = rows[0].toMap();
  const QVariantMap cet = rows[1].toMap();
  EXPECT_TRUE(def.value("isDefault").toBool());
  EXPECT_FALSE(def.value("isCurrent").toBool());
  EXPECT_EQ(def.value("subtitle").toString(), "单词: 1 | 句子: 0");
  EXPECT_TRUE(cet.value("isCurrent").toBool());
  EXPECT_FALSE(cet.value("isDefault").toBool());
  EXPECT_EQ(cet.value("subtitle").toString(), "单词: 1 | 句子: 2");
}

// A kept id whose group is gone means "default", as on the review tab and
// for captures.
TEST_F(GroupSheetTest, AKeptIdWithoutARecordMarksTheDefaultRow) {
  // The id is kept in the settings although no such group exists.
  setCurrentGroup("group_gone");
  GroupManagerSheetState sheet;
  for (const auto& r : sheet.rows()) {
    const QVariantMap row = r.toMap();
    // Comparing the two flags in each row demands both that the default row is marked and that no
    // other row is.
    EXPECT_EQ(row.value("isCurrent").toBool(), row.value("isDefault").toBool()) << row.value("name").toString().toStdString();
  }
}

// Names are trimmed before the check for emptiness, so spaces, tabs and line breaks alone are
// refused. The space inside a name stays.
TEST_F(GroupSheetTest, CreatingTrimsRefusesEmptyNamesAndAddsAtTheEnd) {
  GroupManagerSheetState sheet;
  for (const QString& empty : {QString(), QStringLiteral("   "), QStringLiteral("\t \n")}) {
    EXPECT_FALSE(sheet.createGroup(empty));
  }
  // The one group left is the default group, so none of the refused names made a record.
  EXPECT_EQ(storage().getAllGroups().size(), 1u);

  EXPECT_TRUE(sheet.createGroup("  雅思 听力 "));
  _clock->advanceSeconds(1);
  EXPECT_TRUE(sheet.createGroup("雅思 听力"));  // same name, another group
  EXPECT_EQ(names(sheet.rows()), (QStringList{"默认分组", "雅思 听力", "雅思 听力"}));
  const auto created = sheet.rows()[1].toMap();
  // The id carries the creation time in milliseconds. The clock has since moved on by one second,
  // hence the 1000 taken off.
  EXPECT_EQ(created.value("groupId").toString(), QStringLiteral("group_%1").arg(_clock->now().millis() - 1000));
  EXPECT_FALSE(created.value("isCurrent").toBool());
  // Creating a group does not select it.
  EXPECT_EQ(ReviewPageState::currentGroupId(), "default");
}

// The clock stands still between the two calls, so ids made from the time alone would be equal and
// the second group would replace the first. Three groups means the default, A and B.
TEST_F(GroupSheetTest, TwoGroupsMadeInTheSameMillisecondBothStay) {
  GroupManagerSheetState sheet;
  EXPECT_TRUE(sheet.createGroup("A"));
  EXPECT_TRUE(sheet.createGroup("B"));
  EXPECT_EQ(storage().getAllGroups().size(), 3u);
}

TEST_F(GroupSheetTest, TheSheetsChoiceBecomesTheCurrentGroup) {
  addGroup("group_1", "六级", 1);
  addWord("abandon", "group_1");
  _state->rebuild();
  EXPECT_EQ(_state->dueWordCount(), 0);
  // The fake host hands out queued answers. With just one queued, the second run of the flow below
  // gets none, which stands for closing the sheet without a choice.
  _host.dialogAnswers.push_back(QVariantMap{{"groupId", "group_1"}});
  await(_state->groupManagerFlow());
  ASSERT_EQ(_host.dialogs.size(), 1u);
  EXPECT_EQ(_host.dialogs[0].dialog, "GroupManagerSheet");
  EXPECT_EQ(_state->dueWordCount(), 1);
  EXPECT_EQ(_state->title(), "复习 · 六级");
  // Closed without a choice: nothing changes.
  await(_state->groupManagerFlow());
  EXPECT_EQ(ReviewPageState::currentGroupId(), "group_1");
}

}  // namespace
}  // namespace sonavi::test
