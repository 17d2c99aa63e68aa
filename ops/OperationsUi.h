// What an operation shows while it runs: the status line and progress bar
// (ProgressReporter), warnings, and the few things only the window has. How it
// ended comes back as its OperationResult, which each front end renders.
#pragma once

#include <string>

#include "ops/ProcedureTexts.h"
#include "pod/ProcedureReporter.h"

// The status line and the progress bar. The POD procedures' steps show on the
// status line in its words for them.
class ProgressReporter : public ProcedureReporter {
 public:
  // One message at a time; `error` shows it as a failure (red in the window).
  virtual void ShowStatus(const std::string& text, bool error) = 0;
  void ShowStep(ProcedureStep step) final {
    ShowStatus(std::string(ProcedureStepText(step)), false);
  }
};

class OperationsUi : public ProgressReporter {
 public:
  // Busy: the seven push buttons disabled and the wait cursor shown; not busy
  // undoes both. Called in pairs around the long POD procedures.
  virtual void SetBusy(bool busy) = 0;
  // A file was loaded with addToRecent set: bring `path` to the head of the
  // recent-file list (the window's File Path combo; nothing on the command line).
  virtual void AddRecentFile(const std::string& path) = 0;
  // POD Write settled on the name it stores: show it in the POD File Name edit.
  virtual void ShowPodFileName(const std::string& name) = 0;
  // A section of the file could not be allocated; `text` is the system's reason.
  // The window shows it in a message box; the status line says the rest.
  virtual void ShowAllocationFailure(const std::string& text) { (void)text; }
  // Something the user should know that does not stop the operation, shown
  // as it happens; the result keeps it too. The window's status line keeps
  // to its own texts, so only the command line shows it at once.
  virtual void ShowWarning(const std::string& text) { (void)text; }
  // A stop was asked while the POD erases or programs the target's flash: the
  // operation waits for that command's reply and stops then; `text` says what
  // it waits for. A user who stops again quits at once.
  virtual void ShowStopDeferred(const std::string& text) { ShowWarning(text); }
  // How this user names the POD to use when several are attached.
  virtual std::string HowToChoosePod() const { return "--pod SERIAL"; }
};
