#pragma once
// The visit of the female list that a world larger than the caches takes:
// stepfem sent to every member, first to last, with every move, every draw
// and their order those of a plain visit.
//
// On one thread it works in two rounds. The first works out every member's
// direction class (directionClassHere) and notes it with the cell it was
// worked out for; it only reads the field and the females' cells, so it is
// split over the field update's threads. The second is the visit itself:
// each female steps in the noted class (moveInClass), with the draw for class
// 5 and the occupancy test made then, in visiting order. The field does not
// change during the visit, so the noted class is the one her own step would
// work out, as long as she is still on the noted cell; a female that is not
// (one that is twice in the list and has moved since) steps as a plain visit
// steps her. Both rounds ask the memory ahead for what the members a few
// places further will read.
//
// With the field update's threads the moves are shared out too, in bands of
// rows. A female depends on those before her only through her own cell and
// her target: the field is fixed during the visit, and class 5 takes one
// draw whatever the occupancy, so the draws are made first, in list order,
// and each female's draw is the one her place among the class-5 females
// names. Each band's thread then moves, in list order, its females whose two
// cells lie in rows no other band's female reaches (all but the first and
// the last row of the band) and that no female held back before them in the
// band touches; the others are held back, mark their cells in those rows, and
// move afterwards on one thread in list order. Every cell thus sees the
// females that touch it in list order, which makes each move the plain
// visit's. A list that holds a female twice, or a female of another space or
// model, or one whose moves would grow the female grid's table, takes the
// one-thread visit.
//
// The next draws of the random stream after the class-5 draws are another
// action's (the males' shuffle): setBesideMoves gives the visit that work,
// which a visit in bands does on the owner's thread beside the bands' moves,
// as soon as its own draws are made; besideMovesDone says whether the last
// perform did it (a one-thread visit draws at each female's turn, and leaves
// it to its own action).
//
//   auto visit = std::make_unique<FemaleVisit>(females);
//   visit->setBesideMoves([&] { shuffler.shuffleList(&males); });  // optional
//   visit->perform();   // once a tick, after the shuffle of the list
//   if (!visit->besideMovesDone()) shuffler.shuffleList(&males);
//
// perform runs on the owner's thread and uses the field update's threads;
// the list must not change while it runs.
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "model/Femagent.h"
#include "platform/Action.h"
#include "platform/List.h"

namespace model {

class ModelSwarm;

class FemaleVisit final : public platform::Action {
 public:
  explicit FemaleVisit(const platform::List<Femagent>* females) : females_(females) {}
  std::string_view className() const override { return "FemaleVisit"; }
  void perform() override;

  // How far ahead of a member each round asks the memory.
  static constexpr size_t kAhead = 16;
  // Members a part of the first round takes at the least.
  static constexpr size_t kMembersPerPart = 4096;
  // Bands of rows a thread takes, and the rows of a band at the least.
  static constexpr int32_t kBandsPerThread = 2;
  static constexpr int32_t kRowsPerBand = 32;
  // The bands the visit of this list would use in `space` now (1: it runs on
  // one thread).
  static int32_t bandsFor(const FinSpace& space);
  // Members the last perform stepped on the bands' threads (0 when it ran on
  // one thread), and those it held back to the end.
  size_t getSteppedInBands() const { return steppedInBands_; }
  // The work that follows the visit's draws in the random stream and touches
  // nothing the moves touch (none: empty).
  void setBesideMoves(std::function<void()> beside) { besideMoves_ = std::move(beside); }
  bool besideMovesDone() const { return besideMovesDone_; }
  size_t getHeldBack() const { return heldInOrder_.size(); }

 private:
  // A member's class and the cell it holds for; cel 0: none noted (a female
  // of another space than the first member's).
  struct Noted {
    int32_t x;
    int32_t y;
    int32_t cel;
  };
  void noteClasses(const FinSpace* space, size_t first, size_t end);
  void visitInOrder(FinSpace* space, size_t count);

  // The visit in bands: false, with nothing changed, for a list it refuses.
  bool visitInBands(FinSpace* space, size_t count, int32_t bands);
  // A member as the first round sorts it into its band: her list offset, the
  // cell her class was worked out for, the class, and for class 5 her place
  // among the part's class-5 members.
  struct Member {
    Femagent* female;
    uint32_t offset;
    int32_t x;
    int32_t y;
    uint32_t cel;
    uint32_t draw;
  };
  // A member held back, with her target.
  struct Held {
    Femagent* female;
    uint32_t offset;
    int32_t x;
    int32_t y;
    int32_t newX;
    int32_t newY;
  };
  // One part of the list: its members by band, its class-5 count and where
  // its draws begin, and whether it found a member the bands cannot take.
  struct Part {
    std::vector<std::vector<Member>> bands;
    uint32_t fives = 0;
    uint32_t firstDraw = 0;
    bool refused = false;
  };
  void sortPart(const FinSpace& space, const ModelSwarm* model, size_t first, size_t end, Part& part);
  void moveBand(FinSpace& space, int32_t band, int32_t firstRow, int32_t endRow);

  const platform::List<Femagent>* females_;
  std::vector<Noted> noted_;
  std::vector<Part> parts_;
  std::vector<int32_t> draws_;
  std::vector<std::vector<Held>> held_;  // by band
  std::vector<Held> heldInOrder_;
  std::vector<int32_t> bandOfRow_;
  // This visit's number among all visits in bands (never 0), which marks
  // the females it meets.
  uint32_t visitNumber_ = 0;
  size_t steppedInBands_ = 0;
  std::function<void()> besideMoves_;
  bool besideMovesDone_ = false;
};

}  // namespace model
