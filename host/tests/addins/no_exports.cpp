// A loadable module that is no COM server: none of the four entry points.
extern "C" int probeNothing() {
    return 0;
}
