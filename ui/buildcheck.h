#pragma once

#include <QString>

#include "pipeline/buildrequest.h"
#include "ui/formvalues.h"

// The checks before a build, shared by the window and the command line so both refuse the same
// forms with the same words: the form's own checks (firstFormProblem), the script-safety check
// of every field the scripts carry, a quote in the source folder's path and the characters of
// the application name, in that order. Returns the first problem as the message the user sees;
// when there is none, *request holds the build's request (texts trimmed, the installer's name
// without ".exe", the associations validated).
QString checkBeforeBuild(const FormValues &form, BuildRequest *request);

// What stage 2 takes from the form: the main program trimmed, the choosers' ids (empty when
// there is no chooser; the build run falls back to its defaults) and the slides.
StageTwoInputs stageTwoInputsOf(const FormValues &form);

// One "<ext> 已被「<owner>」关联" line for each association whose extension another program
// owns on this computer; empty when none does. The window asks before building on; the command
// line builds on and says so.
QString occupiedExtensionsWarning(const FileAssocList &assocs);
