#pragma once

// What a SigMF 1.2 reader refuses in a recording's metadata, checked
// without the SigMF library: the core schema's rules (required keys, their
// types, ranges and patterns, only the three top-level objects, extension
// objects of exactly name, version and optional), the rules of the standard
// the schema cannot state (capture segments in ascending order of
// core:sample_start, annotations too, both frequency edges or neither, the
// lower below the upper, every key's namespace core or a declared extension)
// and a negative zero anywhere (a reader may keep its sign).

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ardyn::test {

// The problems of a metadata document; empty when it is valid.
QStringList sigmfDocumentProblems(const QByteArray& meta);

// The same for a sidecar on disk, and what binds it to its data: the data
// found as a reader finds it (core:dataset beside it, else the pair's
// <base>.sigmf-data), a whole number of samples, segments and annotations
// within them, core:sha512 (where given) the data's.
QStringList sigmfRecordingProblems(const QString& metaFile);

} // namespace ardyn::test
