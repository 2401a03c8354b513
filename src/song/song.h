#pragma once
#include <QString>
#include <memory>

// One song entry: the unit every list of modes 0 to 3 holds. Lists share songs through
// std::shared_ptr<song>.
class song {
public:
    song() = default;

    // ---- Members and properties

    // ---- Library record and rows

    // ---- Search terms

    // ---- Tags, guesses, playing and durations
};

using songPtr = std::shared_ptr<song>;
