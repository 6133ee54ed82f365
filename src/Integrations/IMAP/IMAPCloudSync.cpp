#include "IMAPCloudSync.h"

#include "SharedInstance.h"

namespace ovra {

IMAPCloudSync& IMAPCloudSync::shared()
{
    return SharedInstance<IMAPCloudSync>::get();
}

} // namespace ovra
