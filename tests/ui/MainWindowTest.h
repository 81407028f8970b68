#pragma once

// A main window for each test: fresh settings, shown and exposed before the
// test, closed with every other window after it.

#include "ViewController2D.h"
#include "WindowController2D.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTest>

#include <memory>

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings().clear();
        window = std::make_unique<WindowController2D>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        vc = window->viewController();
    }

    void TearDown() override
    {
        window.reset();
        QApplication::closeAllWindows();
        QTest::qWait(0);
    }

    std::unique_ptr<WindowController2D> window;
    ViewController2D *vc = nullptr;
};
