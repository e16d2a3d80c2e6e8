#pragma once

// The refusal while a maintenance command holds the area database for
// writing (UTF-8): the commands give it, and a job's start check gives it
// before anything else.
inline constexpr const char* kMsgAreaDbBusy =
    "エリアデータベースは他の処理で更新中です。\nしばらくしてから再度実行してください。";
