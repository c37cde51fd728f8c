// The program's one activity on Android. The window, the frame loop and the
// input come from SDL2's Android glue (org.libsdl.app.SDLActivity), which
// loads the native libraries and runs the program's main function on its own
// thread. Before that, this activity initialises the framework's sensor API
// once, so the sensor-driven controls find it ready.
package org.zunoctrl.app;

import android.os.Bundle;

import org.libsdl.app.SDLActivity;

public class ZunoCtrlActivity extends SDLActivity {
    private static boolean sensorApiReady = false;

    public native int SetupZunoSensorAPI();

    @Override
    protected String[] getLibraries() {
        return new String[] {"SDL2", "SDL2_image", "SDL2_ttf", "zunoctrl"};
    }

    @Override
    protected void onCreate(Bundle savedInstanceState) {
        // SDLActivity loads the libraries listed above in its onCreate.
        super.onCreate(savedInstanceState);
        if (!sensorApiReady)
            sensorApiReady = SetupZunoSensorAPI() == 1;
    }
}
