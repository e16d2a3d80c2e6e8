#pragma once

// Everything the window asks of the desktop that a test must be able to
// answer instead: message boxes, the save dialog, opening a file with its
// program, the clock behind the maintenance hours and ending the program.
// Each has a hook; when set, the hook answers and nothing is shown.

#include <functional>

#include <QString>

class QWidget;

enum class TMessageIcon { Information, Question, Warning, Error };
enum class TMessageAnswer { Ok, Yes, No };

struct TMessage {
  QString Text;
  QString Caption;
  TMessageIcon Icon = TMessageIcon::Information;
  bool YesNo = false;      // Yes and No buttons, else OK
  bool DefaultNo = false;  // No is the default button
  bool Topmost = true;     // shown above all other windows
};

class TDialogs {
 public:
  // Shows a modal message box and returns the button pressed.
  static TMessageAnswer Message(QWidget* parent, const TMessage& message);

  // Runs the save dialog proposing fileName; false when the user cancels,
  // else fileName holds the chosen path.
  static bool SaveFileName(QWidget* parent, QString& fileName);

  // Shows an error that no handler dealt with, as the program's title and
  // its message (empty for an error that carries none).
  static void ShowException(QWidget* parent, const QString& message);

  // Asks the save dialog's own question before an existing file is
  // replaced ("<name> already exists. Do you want to replace it?"), No
  // being the default; true for Yes.
  static bool ConfirmReplace(QWidget* parent, const QString& file);

  // Opens file with the program the desktop associates with it; false when
  // none could be started.
  static bool OpenFile(const QString& file);

  // The local hour, 0 to 23.
  static int CurrentHour();

  // Ends the program's event loop.
  static void Terminate();

  // Test hooks; empty means the real thing.
  static std::function<TMessageAnswer(const TMessage&)> MessageHook;
  static std::function<bool(QString&)> SaveFileNameHook;
  static std::function<bool(const QString&)> OpenFileHook;
  static std::function<int()> CurrentHourHook;
  static std::function<void()> TerminateHook;
};
