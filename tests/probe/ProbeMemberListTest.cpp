// Windows on lists and grids: their members or occupied cells as rows, a
// window on each, rows dragged onto object fields, and a large grid's first
// cells with a count of the rest.
#include "probe/ProbeTestSupport.h"

namespace probetest {
namespace {

using ProbeMemberListTest = ProbeWindowTest;

TEST_F(ProbeMemberListTest, AListsWindowShowsItsMembersAndOpensAWindowOnEach) {
  RunningModel run(&facility);
  platform::List<model::Femagent>* females = run.model.getFemAgentList();
  ProbeWindow* w = facility.openWindow(*females);
  EXPECT_EQ(w->windowTitle(), "List");
  EXPECT_EQ(names(w), std::vector<std::string>{"count"});
  EXPECT_EQ(texts(w->fieldEntries()), std::vector<std::string>{"15"});
  probe::ProbeMemberList* members = w->memberList();
  ASSERT_NE(members, nullptr);
  ASSERT_EQ(members->shownCount(), 15u);
  // Each row shows the member's cell, which tells two members apart; the
  // rows follow the members as they move and as the list is shuffled.
  auto cellRow = [females](size_t row) {
    const model::Femagent* f = females->atOffset(row);
    return QStringLiteral("%1: Femagent (%2, %3)").arg(row).arg(f->getX()).arg(f->getY());
  };

  // A right click on a row opens the member at that offset now.
  QCoreApplication::processEvents();
  for (int tick = 0; tick < 2; ++tick) {
    SCOPED_TRACE(tick);
    for (size_t row : {size_t{0}, size_t{3}, size_t{14}}) EXPECT_EQ(members->rowText(row), cellRow(row));
    const QModelIndex row = members->model()->index(3, 0);
    QTest::mouseClick(members->viewport(), Qt::RightButton, Qt::NoModifier, members->visualRect(row).center());
    ProbeWindow* opened = dynamic_cast<ProbeWindow*>(facility.windows().back());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->object(), females->atOffset(3));
    EXPECT_EQ(names(opened), (std::vector<std::string>{"x", "y"}));
    run.tick();  // shuffles the list; the rows follow it
  }
  // The list grows: the next refresh shows the new member.
  run.model.addNewRandomFemAgent();
  facility.refresh();
  EXPECT_EQ(members->shownCount(), 16u);
  EXPECT_EQ(w->fieldEntries()[0]->text(), "16");
  // Below the last row: the bell, no window.
  const size_t open = facility.windows().size();
  const unsigned long bells = platform::gui::bellCount();
  members->openMember(16);
  EXPECT_EQ(platform::gui::bellCount() - bells, 1u);
  EXPECT_EQ(facility.windows().size(), open);
  facility.closeAll();  // before the model goes
}

// The left button drags a row as a title label drags its window's object: a
// list's member, or a grid's occupant, dropped onto an object field, which
// then refers to it. The member has no window of its own: it stays droppable
// while the window it came from is open.
TEST_F(ProbeMemberListTest, AMemberRowDraggedOntoAnObjectFieldMakesItReferToTheMember) {
  RunningModel run(nullptr);
  const platform::ObjectGrid<model::Menagent>* grid = run.model.getFinSpace()->getMenAgentGrid();
  std::vector<platform::ObjectGridBase::Occupant> occupants;
  grid->occupants(5, occupants);
  ASSERT_EQ(occupants.size(), 5u);
  struct {
    const char* what;
    platform::Object* collection;
    int row;
    model::Menagent* member;
  } cases[] = {
      {"a list's member", run.model.getMenAgentList(), 3, run.model.getMenAgentList()->atOffset(3)},
      {"a grid's occupant", const_cast<platform::ObjectGrid<model::Menagent>*>(grid), 4,
       static_cast<model::Menagent*>(occupants[4].object)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Holder holder;
    ProbeEntry* agent = entryNamed(facility.openWindow(holder), "agent");
    ProbeWindow* w = facility.openWindow(*c.collection);
    probe::ProbeMemberList* rows = w->memberList();
    ASSERT_NE(rows, nullptr);
    QCoreApplication::processEvents();
    const QPoint at = rows->visualRect(rows->model()->index(c.row, 0)).center();
    const QPoint step(QApplication::startDragDistance() + 1, 0);
    QTest::mousePress(rows->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseMove(rows->viewport(), at + step);
    QTest::mouseMove(rows->viewport(), at + 2 * step);
    QTest::mouseRelease(rows->viewport(), Qt::LeftButton, Qt::NoModifier, at + 2 * step);
    const QList<QDrag*> drags = rows->findChildren<QDrag*>();
    ASSERT_EQ(drags.size(), 1);
    const unsigned long bells = platform::gui::bellCount();
    dropOnto(agent, drags.front()->mimeData());
    EXPECT_EQ(platform::gui::bellCount(), bells);
    EXPECT_EQ(holder.agent, c.member);
    EXPECT_EQ(agent->text(), "Menagent");

    // Its window closed, the member is no probed object any more.
    holder.agent = nullptr;
    QTest::mouseClick(w->closeButton(), Qt::LeftButton);
    dropOnto(agent, drags.front()->mimeData());
    EXPECT_EQ(platform::gui::bellCount() - bells, 1u);
    EXPECT_EQ(holder.agent, nullptr);
    facility.closeAll();
  }
}

// A grid's window lists its occupied cells in cell order, row after row, and
// follows the grid; a right click on a row opens the occupant's window.
TEST_F(ProbeMemberListTest, AGridsWindowListsItsOccupiedCellsAndOpensAWindowOnEach) {
  RunningModel run(&facility);
  const platform::ObjectGrid<model::Femagent>* grid = run.model.getFinSpace()->getFemAgentGrid();
  ProbeWindow* w = facility.openWindow(*const_cast<platform::ObjectGrid<model::Femagent>*>(grid));
  EXPECT_EQ(w->windowTitle(), "ObjectGrid");
  EXPECT_EQ(names(w), (std::vector<std::string>{"sizeX", "sizeY", "overwriteWarnings"}));
  probe::ProbeMemberList* rows = w->memberList();
  ASSERT_NE(rows, nullptr);
  ASSERT_NE(w->unlistedNote(), nullptr);
  EXPECT_FALSE(w->unlistedNote()->isVisibleTo(w));
  auto expectRowsFollowTheGrid = [&] {
    std::vector<std::string> expected;
    std::vector<const model::Femagent*> held;
    for (int32_t y = 0; y < grid->getSizeY(); ++y)
      for (int32_t x = 0; x < grid->getSizeX(); ++x)
        if (const model::Femagent* f = grid->get(x, y)) {
          expected.push_back("(" + std::to_string(x) + ", " + std::to_string(y) + "): Femagent");
          held.push_back(f);
        }
    ASSERT_EQ(rows->shownCount(), expected.size());
    EXPECT_EQ(rows->totalCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(rows->rowText(i).toStdString(), expected[i]);
      EXPECT_EQ(rows->memberAt(i), held[i]);
    }
  };
  expectRowsFollowTheGrid();
  ASSERT_GT(rows->shownCount(), 2u);
  for (int tick = 0; tick < 3; ++tick) {
    SCOPED_TRACE(tick);
    run.tick();  // the females move; the display refresh follows them
    expectRowsFollowTheGrid();
  }
  QCoreApplication::processEvents();
  const QModelIndex row = rows->model()->index(2, 0);
  QTest::mouseClick(rows->viewport(), Qt::RightButton, Qt::NoModifier, rows->visualRect(row).center());
  ProbeWindow* opened = dynamic_cast<ProbeWindow*>(facility.windows().back());
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->object(), rows->memberAt(2));
  EXPECT_EQ(names(opened), (std::vector<std::string>{"x", "y"}));
  facility.closeAll();  // before the model goes
}

// A large world's grid lists its first occupied cells only, with a note of
// how many more there are, whatever its layout.
TEST_F(ProbeMemberListTest, ALargeGridsWindowListsItsFirstOccupiedCellsAndCountsTheRest) {
  constexpr int32_t kSide = 2048;
  constexpr size_t kOccupants = 100000;
  constexpr size_t kListed = probe::ProbeMemberList::kMaxOccupants;
  std::vector<Holder> holders(kOccupants);
  for (bool sparse : {false, true}) {
    SCOPED_TRACE(sparse ? "sparse" : "dense");
    auto grid = sparse ? platform::ObjectGrid<Holder>::tryCreateSparse(kSide, kSide)
                       : platform::ObjectGrid<Holder>::tryCreate(kSide, kSide);
    ASSERT_NE(grid, nullptr);
    // Occupant k on cell 41 k: cell order is the occupants' order.
    auto cellOf = [](size_t k) { return std::pair<int32_t, int32_t>((k * 41) % kSide, (k * 41) / kSide); };
    for (size_t k = kOccupants; k-- > 0;) grid->put(cellOf(k).first, cellOf(k).second, &holders[k]);
    ProbeWindow* w = facility.openWindow(*grid);
    probe::ProbeMemberList* rows = w->memberList();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->shownCount(), kListed);
    EXPECT_EQ(rows->model()->rowCount(), static_cast<int>(kListed));
    EXPECT_EQ(rows->totalCount(), kOccupants);
    EXPECT_EQ(rows->rowText(0), "(0, 0): ProbeTestHolder");
    EXPECT_EQ(rows->rowText(kListed - 1), "(2047, 19): ProbeTestHolder");
    EXPECT_EQ(rows->memberAt(kListed - 1), &holders[kListed - 1]);
    EXPECT_EQ(rows->memberAt(kListed), nullptr);
    EXPECT_TRUE(w->unlistedNote()->isVisibleTo(w));
    EXPECT_EQ(w->unlistedNote()->text(), "99000 more occupied cells are not listed");

    // The rows and the note follow the grid.
    for (size_t k = 0; k < 10; ++k) grid->put(cellOf(k).first, cellOf(k).second, nullptr);
    facility.refresh();
    EXPECT_EQ(rows->shownCount(), kListed);
    EXPECT_EQ(rows->totalCount(), kOccupants - 10);
    EXPECT_EQ(rows->rowText(0), "(410, 0): ProbeTestHolder");
    EXPECT_EQ(w->unlistedNote()->text(), "98990 more occupied cells are not listed");
    facility.closeAll();  // before the grid goes
  }
  // A grid whose cells all are listed gains one: the note comes, and the
  // window makes room for it rather than scrolling.
  auto grid = platform::ObjectGrid<Holder>::tryCreate(1024, 8);
  for (size_t k = 0; k < kListed; ++k) grid->put(static_cast<int32_t>(k), 7, &holders[k]);
  ProbeWindow* w = facility.openWindow(*grid);
  QCoreApplication::processEvents();
  EXPECT_FALSE(w->unlistedNote()->isVisibleTo(w));
  grid->put(static_cast<int32_t>(kListed), 7, &holders[kListed]);
  facility.refresh();
  QCoreApplication::processEvents();
  EXPECT_EQ(w->unlistedNote()->text(), "1 more occupied cell is not listed");
  EXPECT_TRUE(w->unlistedNote()->isVisibleTo(w));
  EXPECT_EQ(w->scrollArea()->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(w->scrollArea()->horizontalScrollBar()->maximum(), 0);
  // Emptied down to a few cells, all are listed and the note goes.
  for (size_t k = 3; k < kListed + 1; ++k) grid->put(static_cast<int32_t>(k), 7, nullptr);
  facility.refresh();
  EXPECT_EQ(w->memberList()->shownCount(), 3u);
  EXPECT_EQ(w->memberList()->totalCount(), 3u);
  EXPECT_EQ(w->memberList()->rowText(2), "(2, 7): ProbeTestHolder");
  EXPECT_FALSE(w->unlistedNote()->isVisibleTo(w));
  facility.closeAll();  // before the grid goes
}

}  // namespace
}  // namespace probetest
