#pragma once

#include <QObject>

#include <functional>

// Several QtTest classes share one executable per area. Each test file ends with
// CORVESSA_TEST(ClassName); the shared main runs every registered class in turn.
namespace TestRegistry {
void add(const char *name, std::function<QObject *()> make);
}

#define CORVESSA_TEST(Class)                                                                     \
    namespace {                                                                                  \
    const bool Class##_registered = (TestRegistry::add(#Class, [] { return new Class; }), true); \
    }
