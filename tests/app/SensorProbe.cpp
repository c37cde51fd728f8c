// Lets the Java stand-in of the activity ask the sensor API of the native
// library whether it was initialised. Linked against that library, so it sees
// the same sensor API.
#include "platform/SensorAPI.h"

#include <jni.h>

extern "C" JNIEXPORT jboolean JNICALL Java_org_zunoctrl_app_SensorProbe_IsInitialised(JNIEnv*, jclass) {
    return zuno::theSensorAPI().IsFrameworkInitialised() ? JNI_TRUE : JNI_FALSE;
}
