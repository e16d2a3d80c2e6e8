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
