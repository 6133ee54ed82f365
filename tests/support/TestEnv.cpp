#include "TestEnv.h"

#include "AppPaths.h"

namespace ovra::test {

void TempEnv::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    AppPaths::setRootOverride(m_dir.path());
}

void TempEnv::TearDown()
{
    AppPaths::setRootOverride({});
}

} // namespace ovra::test
