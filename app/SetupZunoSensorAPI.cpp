// The native method of the Android activity: initialises the framework's
// sensor API once at start, before any sensor-driven control is used.
#include "platform/SensorAPI.h"

#include <jni.h>

extern "C" JNIEXPORT jint JNICALL Java_org_zunoctrl_app_ZunoCtrlActivity_SetupZunoSensorAPI(JNIEnv* env,
                                                                                            jobject activity) {
    (void)env;
    (void)activity;
    zuno::theSensorAPI().InitFramework();
    return 1;
}
