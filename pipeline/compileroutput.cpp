#include "pipeline/compileroutput.h"

#include <QTextCodec>

#include "platform/host.h"

namespace {

// How many bytes at the end of data start a UTF-8 sequence that is not complete yet.
int unfinishedUtf8Tail(const QByteArray &data)
{
    const int size = data.size();
    for (int back = 1; back <= 3 && back <= size; ++back) {
        const uchar byte = uchar(data[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead byte
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

} // namespace

QString takeCompilerOutput(QByteArray &pending, bool flush)
{
    const int keep = flush ? 0 : unfinishedUtf8Tail(pending);
    const QByteArray bytes = pending.left(pending.size() - keep);
    pending = pending.right(keep);

    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    return decodeLegacyText(bytes);
}
