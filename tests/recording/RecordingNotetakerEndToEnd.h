#pragma once
// The notetaker run of recording-e2e (see RecordingNotetakerEndToEnd.cpp).
#include <QCommandLineParser>
#include <QString>

namespace pemmo::test {

// Reports why a run failed on stderr, after the driver's name and the run's option when given;
// the exit code.
int e2eFail(const QString& why, const char* option = nullptr);

// Adds the run's options to the driver's parser.
void e2eNotetakerOptions(QCommandLineParser& args);
// Runs it when --notetaker was given; the exit code, or -1 when it was not asked for.
int e2eNotetakerMain(const QCommandLineParser& args);

} // namespace pemmo::test
