#pragma once

// The carrier's address-list search is down for maintenance from 0:00 to
// 3:59 local time. Everything that reads it is refused then: the
// area-store job and the rebuilds of the cities and localities.

// True in the maintenance hours; hour is the local hour, 0 to 23.
constexpr bool InMaintenanceHours(int hour) { return hour >= 0 && hour <= 3; }

// The refusal shown then (UTF-8).
inline constexpr const char* kMsgMaintenanceHours =
    "0:00～4:00までは対象サイトのメンテナンス時間となります。\r\n時間を改めてご利用ください。";
