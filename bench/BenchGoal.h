#pragma once

// How a benchmark states a goal: one line with what is measured, the bound,
// the figure, "met" or "NOT MET", and the machine's load beside it, since a
// figure taken on a loaded machine is only read next to that load. Every
// benchmark prints at least one such line; a ratio against a reference taken
// in the same run is preferred wherever a reference exists.
//
//   goal: first frame / minimal window's at most 2.00 x: 1.43 x, met (load 0.52 0.61 0.70 on 15 CPUs)

#include "BenchFigures.h"
#include "BenchSmoke.h"

#include <cstdio>
#include <string>

namespace bench {

// The figure may be at most the bound ("at most"), or must reach it ("at least").
enum class GoalBound { AtMost, AtLeast };

struct Goal {
    std::string what;  // "first frame / minimal window's", "worst frame"
    double bound = 0;
    std::string unit;  // "x", "ms", "MB", "" for a plain count
    GoalBound kind = GoalBound::AtMost;
    int precision = 2;
};

inline bool goalMet(const Goal& goal, double figure) {
    return goal.kind == GoalBound::AtMost ? figure <= goal.bound : figure >= goal.bound;
}

// Prints the goal's line on standard output and says whether the figure met
// it. Timed goals should be passed through timedGoalHolds() before they decide
// the exit status, so that a smoke run's meaningless figures fail nothing.
inline bool reportGoal(const Goal& goal, double figure) {
    const bool met = goalMet(goal, figure);
    const std::string unit = goal.unit.empty() ? std::string() : ' ' + goal.unit;
    std::printf("  goal: %s %s %s%s: %s%s, %s (%s)\n", goal.what.c_str(),
                goal.kind == GoalBound::AtMost ? "at most" : "at least", decimal(goal.bound, goal.precision).c_str(),
                unit.c_str(), decimal(figure, goal.precision).c_str(), unit.c_str(), met ? "met" : "NOT MET",
                loadNow().c_str());
    std::fflush(stdout);
    ++goalLinesPrinted();
    return met;
}

// The line of a goal that could not be judged in this run (a tool that is not
// installed, a benchmark left out by a filter), with the reason.
inline void reportGoalNotJudged(const std::string& what, const std::string& why) {
    std::printf("  goal: %s: not judged, %s (%s)\n", what.c_str(), why.c_str(), loadNow().c_str());
    std::fflush(stdout);
    ++goalLinesPrinted();
}

} // namespace bench
