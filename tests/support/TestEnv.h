#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ovra::test {

/// Fixture that gives each test a fresh folder for AppPaths (data, config, documents, cache),
/// so stores, settings and JSON files start empty and never touch the user's own.
class TempEnv : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    /// Root of this test's folders.
    QString root() const { return m_dir.path(); }
    /// A path inside root().
    QString path(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace ovra::test
