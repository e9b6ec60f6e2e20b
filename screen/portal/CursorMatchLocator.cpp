/*
 * Estimates where a window lies on the desktop from two streams: its own pointer events and the
 * cast's pointer reports. AddEvent and AddReport gather both into short bounded histories, each
 * report carrying a copy of the events around it. Locate then turns pairs of report and event into
 * rounded origins, lets BestExplaining count them, and settles ties in a fixed order. Nothing is
 * cached between calls, so the units may differ from one Locate to the next.
 */
#include "screen/portal/CursorMatchLocator.h"

#include <algorithm>
#include <cmath>

WindowPlacement WindowPlacement::FromPointer(LogicalPoint cursor, double windowX, double windowY,
                                             double unitsPerWindowUnit) {
    WindowPlacement placement;
    placement.units_ = unitsPerWindowUnit;
    // The event is scaled before the subtraction, so the origin is in desktop units. A cursor at
    // 701 with an event at 100.4 and 1.5 units gives 701 - 150.6 = 550.4, rounded to 550.
    placement.originX_ = std::round(cursor.x - windowX * unitsPerWindowUnit);
    placement.originY_ = std::round(cursor.y - windowY * unitsPerWindowUnit);
    return placement;
}

LogicalPoint WindowPlacement::DesktopPointOf(double windowX, double windowY) const {
    return {originX_ + windowX * units_, originY_ + windowY * units_};
}

WindowPlacement WindowPlacement::AtOrigin(LogicalPoint origin, double unitsPerWindowUnit) {
    WindowPlacement placement;
    placement.units_ = unitsPerWindowUnit;
    placement.originX_ = origin.x;
    placement.originY_ = origin.y;
    return placement;
}

namespace {

bool Same(LogicalPoint a, LogicalPoint b) {
    return a.x == b.x && a.y == b.y;
}

} // namespace

void CursorMatchLocator::AddEvent(double windowX, double windowY) {
    const LogicalPoint event{windowX, windowY};
    if (!recentEvents_.empty() && Same(recentEvents_.back(), event))
        return;
    ++changes_;
    recentEvents_.push_back(event);
    // Holds nine events: the newest and the eight before it, which is what a report arriving now
    // copies.
    if (recentEvents_.size() > kReach + 1)
        recentEvents_.erase(recentEvents_.begin());
    // Later events also go to the reports already kept, until each has had eight, so a report can
    // be matched with a move that the window saw late.
    for (Report& report : reports_)
        if (report.eventsAfter < kReach) {
            report.events.push_back(event);
            ++report.eventsAfter;
        }
}

// The first report stays evidence after the history moved on.
void CursorMatchLocator::AddReport(LogicalPoint cursor) {
    if (recentEvents_.empty() || (!reports_.empty() && Same(reports_.back().cursor, cursor)))
        return;
    ++changes_;
    reports_.push_back({cursor, recentEvents_, recentEvents_.back(), 0});
    // Drops the second oldest, not the oldest: Locate needs the front report for its last
    // fallback.
    if (reports_.size() > kReports)
        reports_.erase(reports_.begin() + 1);
}

CursorMatchLocator::Origin CursorMatchLocator::OriginOf(LogicalPoint report, LogicalPoint event,
                                                        double unitsPerWindowUnit) {
    const LogicalPoint origin =
        WindowPlacement::FromPointer(report, event.x, event.y, unitsPerWindowUnit).Origin();
    // A pair brings the ordering and equality that the sorting and searching need. Comparing
    // doubles exactly works because both sides were rounded to whole units.
    return {origin.x, origin.y};
}

// Each report before the newest counts once for every origin that one of its
// events proposes. Sorted runs, not a map: this runs at every move.
std::vector<CursorMatchLocator::Origin>
CursorMatchLocator::BestExplaining(double unitsPerWindowUnit) const {
    std::vector<Origin> proposed;
    for (std::size_t r = 0; r + 1 < reports_.size(); ++r) {
        // Duplicates are removed only from this report's own stretch. Events at 10 and 10.2 under
        // a cursor at 110 both propose 100, yet must give one vote.
        const auto own = proposed.size();
        for (const LogicalPoint& event : reports_[r].events)
            proposed.push_back(OriginOf(reports_[r].cursor, event, unitsPerWindowUnit));
        std::sort(proposed.begin() + std::ptrdiff_t(own), proposed.end());
        proposed.erase(std::unique(proposed.begin() + std::ptrdiff_t(own), proposed.end()),
                       proposed.end());
    }
    std::sort(proposed.begin(), proposed.end());
    std::vector<Origin> best;
    std::size_t bestCount = 0;
    // Equal origins are now neighbours, so a run's length is the number of reports behind it.
    // Reports at 110 and 120 with events 10 and 20 propose 90, 100 and 100, 110: the run of 100
    // has length two and wins.
    for (auto run = proposed.begin(); run != proposed.end();) {
        const auto end = std::upper_bound(run, proposed.end(), *run);
        const auto count = std::size_t(end - run);
        if (count > bestCount)
            best.clear();
        if (count >= bestCount) {
            bestCount = count;
            best.push_back(*run);
        }
        run = end;
    }
    return best;
}

std::optional<LocatedWindow>
CursorMatchLocator::Locate(double unitsPerWindowUnit,
                           const std::optional<WindowPlacement>& current) const {
    if (reports_.empty())
        return std::nullopt;
    const auto placed = [&](const Origin& origin, bool tied) {
        return LocatedWindow{
            WindowPlacement::AtOrigin({origin.first, origin.second}, unitsPerWindowUnit), tied};
    };
    const Origin first =
        OriginOf(reports_.front().cursor, reports_.front().eventWhenCame, unitsPerWindowUnit);
    // Must come before the count, which leaves out the newest report and would have none to go by.
    if (reports_.size() == 1)
        return placed(first, true);
    const std::vector<Origin> best = BestExplaining(unitsPerWindowUnit);
    if (best.size() == 1)
        return placed(best.front(), false);
    const auto among = [&](const Origin& origin) {
        return std::find(best.begin(), best.end(), origin) != best.end();
    };
    const Origin atRest =
        OriginOf(reports_.back().cursor, recentEvents_.back(), unitsPerWindowUnit);
    const std::optional<Origin> kept =
        current ? std::optional(Origin{current->Origin().x, current->Origin().y}) : std::nullopt;
    // Each candidate counts only if it is among the best origins. When none is, the answer is
    // empty even though a current placement was passed in.
    for (const std::optional<Origin>& choice : {std::optional(atRest), kept, std::optional(first)})
        if (choice && among(*choice))
            return placed(*choice, true);
    return std::nullopt;
}
