#include "model/FemaleVisit.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>

#include "model/FinSpace.h"
#include "model/ModelSwarm.h"

// Sections: the visit on one thread; the visit in bands.

namespace model {

// --- the visit on one thread ----------------------------------------------------

void FemaleVisit::noteClasses(const FinSpace* space, size_t first, size_t end) {
  const platform::List<Femagent>& list = *females_;
  auto sides = [&](size_t i) {
    const Femagent* f = list.atOffset(i);
    if (f->getFinSpace() == space) space->prefetchFemaleSides(f->getX(), f->getY());
  };
  for (size_t i = first; i < std::min(end, first + kAhead); ++i) __builtin_prefetch(list.atOffset(i));
  for (size_t i = first; i < end; ++i) {
    if (i + 2 * kAhead < end) __builtin_prefetch(list.atOffset(i + 2 * kAhead));
    if (i + kAhead < end) sides(i + kAhead);
    const Femagent* f = list.atOffset(i);
    noted_[i] = f->getFinSpace() != space ? Noted{0, 0, 0}
                                          : Noted{f->getX(), f->getY(), f->directionClassHere()};
  }
}

void FemaleVisit::visitInOrder(FinSpace* space, size_t count) {
  const platform::List<Femagent>& list = *females_;
  noted_.resize(count);
  space->runSpans(count, kMembersPerPart, [&](size_t first, size_t end) { noteClasses(space, first, end); });

  // Her own cell, which a move clears, her target and her table entry. Her
  // table entry is read from her object, which thereby comes to the cache
  // before her step.
  auto cells = [&](size_t i) {
    const Noted& n = noted_[i];
    if (n.cel == 0) return;
    space->prefetchFemaleCell(n.x, n.y);
    space->prefetchFemaleEntry(list.atOffset(i));
    if (n.cel == 5) {
      // The target is still to be drawn: the rows above and below.
      space->prefetchFemaleCell(n.x, space->ynorm(n.y - 1));
      space->prefetchFemaleCell(n.x, space->ynorm(n.y + 1));
      return;
    }
    int32_t newX = 0;
    int32_t newY = 0;
    Femagent::targetOf(*space, n.x, n.y, n.cel, newX, newY);
    space->prefetchFemaleCell(newX, newY);
  };
  for (size_t i = 0; i < std::min(count, kAhead); ++i) __builtin_prefetch(list.atOffset(i));
  for (size_t i = 0; i < std::min(count, kAhead / 2); ++i) cells(i);
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(list.atOffset(i + kAhead));
    if (i + kAhead / 2 < count) cells(i + kAhead / 2);
    Femagent* f = list.atOffset(i);
    const Noted& n = noted_[i];
    if (n.cel != 0 && n.x == f->getX() && n.y == f->getY())
      f->moveInClass(n.cel);
    else
      f->stepfem();
  }
}

void FemaleVisit::perform() {
  const platform::List<Femagent>& list = *females_;
  const size_t count = list.getCount();
  steppedInBands_ = 0;
  besideMovesDone_ = false;
  heldInOrder_.clear();
  if (count == 0) return;
  FinSpace* space = list.atOffset(0)->getFinSpace();
  if (space == nullptr) {
    for (size_t i = 0; i < count; ++i) list.atOffset(i)->stepfem();
    return;
  }
  const int32_t bands = bandsFor(*space);
  if (bands > 1 && count <= UINT32_MAX && visitInBands(space, count, bands)) return;
  visitInOrder(space, count);
}

int32_t FemaleVisit::bandsFor(const FinSpace& space) {
  if (space.getThreads() <= 1) return 1;
  return std::max(1, std::min(space.getThreads() * kBandsPerThread, space.getSizeY() / kRowsPerBand));
}

// --- the visit in bands ------------------------------------------------------------

void FemaleVisit::sortPart(const FinSpace& space, const ModelSwarm* model, size_t first, size_t end, Part& part) {
  const platform::List<Femagent>& list = *females_;
  for (std::vector<Member>& band : part.bands) band.clear();
  part.fives = 0;
  part.refused = false;
  auto ahead = [&](size_t i) {
    const Femagent* f = list.atOffset(i);
    if (f->getFinSpace() != &space) return;
    space.prefetchFemaleSides(f->getX(), f->getY());
    space.prefetchFemaleEntry(f);
  };
  for (size_t i = first; i < std::min(end, first + kAhead); ++i) __builtin_prefetch(list.atOffset(i));
  for (size_t i = first; i < end; ++i) {
    if (i + 2 * kAhead < end) __builtin_prefetch(list.atOffset(i + 2 * kAhead));
    if (i + kAhead < end) ahead(i + kAhead);
    Femagent* f = list.atOffset(i);
    const uint32_t entry = f->getFinSpace() == &space && f->getModelSwarm() == model ? space.femaleEntryOf(f) : 0;
    // A female met twice would step the second time from a cell her first
    // step decides.
    if (entry == 0 ||
        std::atomic_ref<uint32_t>(f->visitMet_).exchange(visitNumber_, std::memory_order_relaxed) == visitNumber_) {
      part.refused = true;
      return;
    }
    const auto cel = static_cast<uint32_t>(f->directionClassHere());
    part.bands[static_cast<size_t>(bandOfRow_[static_cast<size_t>(f->getY())])].push_back(
        Member{f, static_cast<uint32_t>(i), f->getX(), f->getY(), cel, part.fives});
    if (cel == 5) ++part.fives;
  }
}

// The moves of one band's females, in list order, but for those held back
// (see the header).
void FemaleVisit::moveBand(FinSpace& space, int32_t band, int32_t firstRow, int32_t endRow) {
  std::vector<Held>& held = held_[static_cast<size_t>(band)];
  held.clear();
  // The rows no other band's female reaches.
  auto inner = [&](int32_t y) { return y > firstRow && y < endRow - 1; };
  const auto b = static_cast<size_t>(band);
  // The band's members part after part, with their targets.
  struct Cursor {
    size_t part = 0;
    size_t at = 0;
  };
  auto next = [&](Cursor& c, int32_t& newX, int32_t& newY) -> const Member* {
    while (c.part < parts_.size()) {
      const Part& part = parts_[c.part];
      const std::vector<Member>& members = part.bands[b];
      if (c.at < members.size()) {
        const Member& m = members[c.at++];
        const int cel = m.cel == 5 ? draws_[part.firstDraw + m.draw] : static_cast<int>(m.cel);
        Femagent::targetOf(space, m.x, m.y, cel, newX, newY);
        return &m;
      }
      ++c.part;
      c.at = 0;
    }
    return nullptr;
  };
  // Two cursors ahead of the moves: the far one asks for the female and her
  // two cells, the near one for her table entry (read from her object).
  Cursor far;
  Cursor near;
  Cursor here;
  int32_t newX = 0;
  int32_t newY = 0;
  auto askFar = [&] {
    if (const Member* m = next(far, newX, newY)) {
      __builtin_prefetch(m->female);
      space.prefetchFemaleCell(m->x, m->y);
      space.prefetchFemaleCell(newX, newY);
    }
  };
  auto askNear = [&] {
    if (const Member* m = next(near, newX, newY)) space.prefetchFemaleEntry(m->female);
  };
  for (size_t k = 0; k < kAhead; ++k) askFar();
  for (size_t k = 0; k < kAhead / 2; ++k) askNear();
  while (const Member* m = next(here, newX, newY)) {
    const int32_t toX = newX;
    const int32_t toY = newY;
    askFar();
    askNear();
    const bool own = inner(m->y) && inner(toY) && !space.femaleCellMarked(m->x, m->y) &&
                     !space.femaleCellMarked(toX, toY);
    if (own) {
      m->female->moveToTarget(toX, toY);
      continue;
    }
    // Held back: whoever touches her cells later in this band is held back too.
    if (inner(m->y)) space.markFemaleCell(m->x, m->y);
    if (inner(toY)) space.markFemaleCell(toX, toY);
    held.push_back(Held{m->female, m->offset, m->x, m->y, toX, toY});
  }
}

bool FemaleVisit::visitInBands(FinSpace* space, size_t count, int32_t bands) {
  const platform::List<Femagent>& list = *females_;
  const ModelSwarm* model = list.atOffset(0)->getModelSwarm();
  if (model == nullptr) return false;
  const int32_t height = space->getSizeY();
  auto firstRow = [&](int32_t band) {
    return static_cast<int32_t>(static_cast<int64_t>(height) * band / bands);
  };
  bandOfRow_.resize(static_cast<size_t>(height));
  for (int32_t band = 0; band < bands; ++band)
    for (int32_t y = firstRow(band); y < firstRow(band + 1); ++y) bandOfRow_[static_cast<size_t>(y)] = band;
  // A number no other visit holds until the count wraps, after 2^32 visits;
  // a female whose mark is then left from an old visit only sends the list
  // to the one-thread visit (a female twice is always found).
  static std::atomic<uint32_t> visitNumbers{0};
  do {
    visitNumber_ = visitNumbers.fetch_add(1, std::memory_order_relaxed) + 1;
  } while (visitNumber_ == 0);

  // The classes, sorted into bands, part by part on the threads.
  const size_t partCount = std::max<size_t>(1, std::min(count / kMembersPerPart, FinSpace::kMaxSpans));
  parts_.resize(partCount);
  for (Part& part : parts_) part.bands.resize(static_cast<size_t>(bands));
  space->runParts(static_cast<int>(partCount), [&](int p) {
    const auto k = static_cast<size_t>(p);
    sortPart(*space, model, count * k / partCount, count * (k + 1) / partCount, parts_[k]);
  });
  uint32_t draws = 0;
  for (Part& part : parts_) {
    if (part.refused) return false;
    part.firstDraw = draws;
    draws += part.fives;
  }
  // The draws of class 5 in list order, as the plain visit makes them.
  draws_.resize(draws);
  platform::IntegerDraw& integers = model->getRandomSource().integers;
  for (int32_t& d : draws_) d = integers.draw(1, 9);

  held_.resize(static_cast<size_t>(bands));
  auto moves = [&](int band) { moveBand(*space, band, firstRow(band), firstRow(band + 1)); };
  if (besideMoves_) {
    // Every draw of the visit is made: what comes next in the random stream
    // may go now, beside the moves.
    space->runPartsBeside(bands, moves, besideMoves_);
    besideMovesDone_ = true;
  } else {
    space->runParts(bands, moves);
  }

  // The held-back females on this thread in list order; their marks go.
  heldInOrder_.clear();
  for (const std::vector<Held>& held : held_) heldInOrder_.insert(heldInOrder_.end(), held.begin(), held.end());
  std::sort(heldInOrder_.begin(), heldInOrder_.end(), [](const Held& a, const Held& b) { return a.offset < b.offset; });
  steppedInBands_ = count - heldInOrder_.size();
  for (const Held& h : heldInOrder_) {
    space->unmarkFemaleCell(h.x, h.y);
    space->unmarkFemaleCell(h.newX, h.newY);
    h.female->moveToTarget(h.newX, h.newY);
  }
  return true;
}

}  // namespace model
