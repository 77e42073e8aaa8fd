// Checks that an action fails with the suite's exception carrying exactly this text.
#pragma once
#include "Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

inline void ExpectMessage(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "expected the failure: " << message;
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}
