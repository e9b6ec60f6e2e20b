#pragma once
#include "screen/OutputMapping.h"

#include <cstddef>
#include <optional>
#include <utility>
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

// Where the locator puts the window. Tied: other places explain the reports
// as well, and a later report may tell them apart.
struct LocatedWindow {
    WindowPlacement placement;
    bool tied = false;
};

// Finds the window's place by matching the drag's pointer events with the
// cast's pointer reports. Which event a report belongs to is not known: the
// cast may show a move before the window has it, or after the window has
// later ones. But the window does not move during a drag, so every report
// lies at the one true origin plus the position of an event near it in
// time: each pairing of a report with one of the events just before or
// after it came proposes an origin, and the origin that explains the most
// reports wins. Each report keeps its own events, so that no stretch of the
// drag is seen by one side only. The newest report is left out of that
// count, as the window may not have its move yet.
//
// A lone report is taken with the event newest when it came: the press, when
// the pointer was held still while the cast started. A pointer moving in
// exactly equal steps is explained as well one step off either way. Such a
// tie is settled by the newest report with the newest event, which is right
// once the pointer rests and the cast has shown it there; so the place is
// asked again at each later report, and only while that settles nothing
// does it keep the place found so far, or else take the first report with
// its event.
class CursorMatchLocator {
  public:
    // An event where the newest one was is no move.
    void AddEvent(double windowX, double windowY);
    // A report where the newest one was adds nothing; one before any event
    // has nothing to be matched with.
    void AddReport(LogicalPoint cursor);
    std::optional<LocatedWindow> Locate(double unitsPerWindowUnit,
                                        const std::optional<WindowPlacement>& current) const;
    // Counts the events and reports that changed what Locate answers.
    std::size_t Changes() const { return changes_; }

  private:
    using Origin = std::pair<double, double>;
    static Origin OriginOf(LogicalPoint report, LogicalPoint event, double unitsPerWindowUnit);
    // The origins that explain the most reports before the newest.
    std::vector<Origin> BestExplaining(double unitsPerWindowUnit) const;

    // How many events before and after a report's coming it may belong to.
    static constexpr std::size_t kReach = 8;
    // The reports kept: the first of the drag and the newest others.
    static constexpr std::size_t kReports = 17;

    struct Report {
        LogicalPoint cursor;
        // The events newest when it came, the newest of them last, and
        // those that came after it, up to kReach.
        std::vector<LogicalPoint> events;
        LogicalPoint eventWhenCame;
        std::size_t eventsAfter = 0;
    };

    std::vector<LogicalPoint> recentEvents_;
    std::vector<Report> reports_;
    std::size_t changes_ = 0;
};
