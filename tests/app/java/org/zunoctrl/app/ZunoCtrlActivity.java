// Stands in for the Android activity of the same name on the desktop: declares
// the same native method, loads the native library and calls the method once,
// as the activity does at start, and prints what it returned and whether the
// sensor API was initialised before and after the call.
package org.zunoctrl.app;

public class ZunoCtrlActivity {
    public native int SetupZunoSensorAPI();

    public static void main(String[] args) {
        System.load(args[0]); // the native library
        System.load(args[1]); // the probe that asks the sensor API
        boolean before = SensorProbe.IsInitialised();
        int result = new ZunoCtrlActivity().SetupZunoSensorAPI();
        boolean after = SensorProbe.IsInitialised();
        System.out.println("before=" + before + " result=" + result + " after=" + after);
    }
}

class SensorProbe {
    static native boolean IsInitialised();
}
