#include "screen/portal/CursorMatchLocator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

WindowPlacement WindowPlacement::FromPointer(LogicalPoint cursor, double windowX, double windowY,
                                             double unitsPerWindowUnit) {
    WindowPlacement placement;
    placement.units_ = unitsPerWindowUnit;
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
    recentEvents_.push_back(event);
    if (recentEvents_.size() > kReach + 1)
        recentEvents_.erase(recentEvents_.begin());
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
    reports_.push_back({cursor, recentEvents_, recentEvents_.back(), 0});
    if (reports_.size() > kReports)
        reports_.erase(reports_.begin() + 1);
}

std::optional<LocatedWindow>
CursorMatchLocator::Locate(double unitsPerWindowUnit,
                           const std::optional<WindowPlacement>& current) const {
    if (reports_.empty())
        return std::nullopt;
    using Origin = std::pair<double, double>;
    const auto originOf = [&](LogicalPoint report, LogicalPoint event) {
        const LogicalPoint origin =
            WindowPlacement::FromPointer(report, event.x, event.y, unitsPerWindowUnit).Origin();
        return Origin{origin.x, origin.y};
    };
    const auto placed = [&](const Origin& origin, bool tied) {
        return LocatedWindow{
            WindowPlacement::AtOrigin({origin.first, origin.second}, unitsPerWindowUnit), tied};
    };
    const Origin first = originOf(reports_.front().cursor, reports_.front().eventWhenCame);
    if (reports_.size() == 1)
        return placed(first, true);
    std::map<Origin, std::size_t> explained;
    for (std::size_t r = 0; r + 1 < reports_.size(); ++r) {
        std::set<Origin> origins;
        for (const LogicalPoint& event : reports_[r].events)
            origins.insert(originOf(reports_[r].cursor, event));
        for (const Origin& origin : origins)
            ++explained[origin];
    }
    std::size_t bestCount = 0;
    for (const auto& entry : explained)
        bestCount = std::max(bestCount, entry.second);
    std::vector<Origin> best;
    for (const auto& [origin, count] : explained)
        if (count == bestCount)
            best.push_back(origin);
    if (best.size() == 1)
        return placed(best.front(), false);
    const auto among = [&](const Origin& origin) {
        return std::find(best.begin(), best.end(), origin) != best.end();
    };
    const Origin atRest = originOf(reports_.back().cursor, recentEvents_.back());
    if (among(atRest))
        return placed(atRest, true);
    if (current && among({current->Origin().x, current->Origin().y}))
        return placed({current->Origin().x, current->Origin().y}, true);
    if (among(first))
        return placed(first, true);
    return std::nullopt;
}
