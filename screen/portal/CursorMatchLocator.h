#pragma once
#include "screen/OutputMapping.h"

#include <cstddef>
#include <optional>
#include <vector>

// Where the window's client area lies on the desktop during one drag: the
// cast's pointer position minus the window's own event position at the same
// moment, in desktop units.
class WindowPlacement {
  public:
    // Windows lie at whole desktop units, so the origin is rounded: that
    // absorbs the rounding of the reported pointer position to whole frame
    // pixels.
    static WindowPlacement FromPointer(LogicalPoint cursor, double windowX, double windowY,
                                       double unitsPerWindowUnit);
    static WindowPlacement AtOrigin(LogicalPoint origin, double unitsPerWindowUnit);

    LogicalPoint DesktopPointOf(double windowX, double windowY) const;
    LogicalPoint Origin() const { return {originX_, originY_}; }

  private:
    double originX_ = 0;
    double originY_ = 0;
    double units_ = 1;
};

// Finds the window's place by matching the drag's recent pointer events with
// the cast's recent pointer reports. Which event a report belongs to is not
// known: the cast's thread may see a move before the window does, and a
// cast reports the pointer at its own rate. But the window does not move
// during a drag, so every report lies at the one true origin plus the
// position of some event: each pairing of a report with an event proposes
// an origin, and the origin that explains the most reports wins. A pointer
// moving in exactly equal steps explains as well one step off; such a tie
// keeps the place found so far, or else the one of the first report with
// the window's newest event when it came: the press, when the pointer was
// held still while the cast started.
class CursorMatchLocator {
  public:
    void AddEvent(double windowX, double windowY);
    void AddReport(LogicalPoint cursor);
    std::optional<WindowPlacement> Locate(double unitsPerWindowUnit,
                                          const std::optional<WindowPlacement>& current) const;

  private:
    static constexpr std::size_t kHistory = 16;
    std::optional<LogicalPoint> firstReport_;
    std::optional<LogicalPoint> eventAtFirstReport_;
    std::vector<LogicalPoint> events_;
    std::vector<LogicalPoint> reports_;
};
