#pragma once
// The notetaker run of recording-e2e (see RecordingNotetakerEndToEnd.cpp).
#include <QCommandLineParser>

namespace pemmo::test {

// Adds the run's options to the driver's parser.
void e2eNotetakerOptions(QCommandLineParser& args);
// Runs it when --notetaker was given; the exit code, or -1 when it was not asked for.
int e2eNotetakerMain(const QCommandLineParser& args);

} // namespace pemmo::test
