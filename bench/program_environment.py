"""The environment the bench scripts start the program in: a home of its own, on a given platform."""
import os


def program_environment(home, platform, runtime_dir=None):
    """os.environ with the program's settings, data and cache under `home` and no session bus
    inherited (a script starts the bus it wants, if any)."""
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_RUNTIME_DIR": runtime_dir or home,
        "QT_QPA_PLATFORM": platform,
    })
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    return env
