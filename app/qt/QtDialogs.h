#pragma once

// The window's dialogs in Qt: message boxes, the save dialog and its
// replace question, and opening a file with its program. Each has a hook
// for the tests of the Qt window; when set, the hook answers and nothing
// is shown.

#include <functional>

#include <QString>

#include "app/MainView.h"

class QFileDialog;
class QWidget;

class TQtDialogs {
 public:
  // Shows a modal message box and returns the button pressed.
  static TMessageAnswer Message(QWidget* parent, const TMessage& message);

  // Runs the save dialog proposing fileName, its file types those of
  // OutputFormats() with the one at fileType selected and its extension the
  // default one; false when the user cancels, else fileName holds the
  // chosen path and fileType the index of the chosen type. Choosing another
  // type puts its extension on the name in place of another type's. The
  // dialog asks nothing before a file is replaced.
  static bool SaveFileName(QWidget* parent, QString& fileName, int& fileType);

  // name with the extension of the type at fileType in place of another
  // type's, in any letter case: "data.CSV" for GeoJSON → "data.geojson";
  // a name without one stays.
  static QString WithTypeExtension(const QString& name, int fileType);

  // Asks, in the words of the dialog's own question, before an existing
  // file is replaced ("<name> already exists. Do you want to replace it?"),
  // No being the default; true for Yes.
  static bool ConfirmReplace(QWidget* parent, const QString& file);

  // Shows an error that no handler dealt with.
  static void ShowException(QWidget* parent, const QString& message);

  // Opens file with the program the desktop associates with it; false when
  // none could be started.
  static bool OpenFile(const QString& file);

  // Test hooks; empty means the real thing.
  static std::function<TMessageAnswer(const TMessage&)> MessageHook;
  static std::function<bool(QString& fileName, int& fileType)> SaveFileNameHook;
  // Stands for the user in the real save dialog, set up and not shown:
  // returns what QDialog::exec would.
  static std::function<int(QFileDialog& dialog)> SaveDialogHook;
  static std::function<bool(const QString&)> OpenFileHook;
};
