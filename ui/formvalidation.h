#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "ui/formvalues.h"

// The form as the check before a build sees it: the texts as the fields hold them, and what the
// check asks only when every check before needs it, in this order: the install UI runtime's
// directory (empty when missing), then the first problem of the association rows.
struct FormCheckInput : FormValues {
    std::function<QString()> runtimeDir;
    std::function<QString()> assocProblem;
};

// The first problem that stops a build, as the message shown to the user; empty when the form
// can be built.
QString firstFormProblem(const FormCheckInput &form);

// A source folder whose path the compiler cannot take (a double quote), as the message shown to
// the user; empty when there is none. Checked after the script-safety check of the fields.
QString sourceFolderQuoteProblem(const QString &sourceDir);
