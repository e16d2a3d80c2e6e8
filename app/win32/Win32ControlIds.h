#pragma once

// The child-window ids of the main window's controls, in tab order. None is
// IDOK or IDCANCEL, which the keyboard interface sends for Enter and Esc.
// Not for use outside app/win32/.

enum TWin32ControlId : int {
  kIdChkArea = 100,
  kIdCmbArea,
  kIdLstArea,
  kIdGrp01,
  kIdRdSel1,
  kIdRdSel2,
  kIdRdSel3,
  kIdBtnAction,
  kIdBtnClear,
  kIdBtnCancel,
  kIdLblStatus,
  kIdLblStatus2,
  kIdPrgBar,
  kIdBtnUpdateArea,
  kIdBtnUpdateArea2,
  kIdBtnUpdateArea3,
};

// "バージョン情報" of the window's system menu; system-menu ids are below
// 0xF000 with the low four bits clear.
constexpr unsigned kIdSysMenuVersion = 0x0010;
