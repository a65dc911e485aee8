#pragma once
// Precompiled for tests: the application set plus what most test files include.
#include "pch.h"

#include <stdexcept>

#include <QJsonObject>
#include <QJsonValue>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>

#include <gtest/gtest.h>
