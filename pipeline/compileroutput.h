#pragma once

#include <QByteArray>
#include <QString>

// The compiler's console output as text. The Inno Setup compiler writes UTF-8 when its output
// goes to a pipe, whatever the system's code page (on a Chinese Windows that is GBK, which would
// turn every Chinese path in the log into mojibake); output that is not valid UTF-8 (an older
// compiler, a preprocessor message) is read in the host's legacy encoding instead.
//
// Output arrives in chunks that may end inside a UTF-8 sequence: the unfinished end stays in
// pending for the next chunk. With flush, everything is decoded (the process has ended).
QString takeCompilerOutput(QByteArray &pending, bool flush = false);
