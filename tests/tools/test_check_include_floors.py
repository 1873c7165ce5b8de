"""Runs tools/check-include-floors over small source trees in a temporary
folder: every form of an upward include or import is reported, and the
includes and imports that keep to their floor pass."""
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.environ.get(
    "CHECK_INCLUDE_FLOORS",
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check-include-floors"),
)

# Headers and page folders every tree starts with.
BASE_TREE = {
    "Platform/Clock.h": "",
    "Utilities/Text.h": "",
    "Core/Storage/Store.h": "",
    "Core/AI/Service.h": "",
    "Core/Daily/Recap.h": "",
    "Views/Daily/DailyPageModel.h": "",
    "Views/Daily/DailyPage.qml": "import QtQuick\n",
    "Views/Settings/SettingsPage.qml": "import QtQuick\n",
    "Views/Components/Card.qml": "import QtQuick\n",
}


def check(files):
    """Writes BASE_TREE plus `files` into a fresh source folder and runs the
    tool on it: its exit status and the lines it printed."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**BASE_TREE, **files}.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as out:
                out.write(text)
        run = subprocess.run([sys.executable, TOOL, root], capture_output=True, text=True, check=False)
        return run.returncode, run.stdout.splitlines()


class UpwardIncludesAndImports(unittest.TestCase):
    def test_each_form_of_an_upward_reference_is_reported(self):
        cases = [
            ("quoted include", "Utilities/Text.cpp", '#include "Views/Daily/DailyPageModel.h"\n',
             "Utilities/Text.cpp:1: includes Views/Daily/DailyPageModel.h, a floor above"),
            ("angle-bracket include", "Core/Daily/Recap.cpp", "#include <QString>\n#include <Views/Daily/DailyPageModel.h>\n",
             "Core/Daily/Recap.cpp:2: includes Views/Daily/DailyPageModel.h, a floor above"),
            ("relative include", "Core/Daily/Recap.cpp", '#include "../../Views/Daily/DailyPageModel.h"\n',
             "Core/Daily/Recap.cpp:1: includes ../../Views/Daily/DailyPageModel.h (Views/Daily/DailyPageModel.h), a floor above"),
            ("relative include from storage to a room", "Core/Storage/Store.cpp", '#include "../AI/Service.h"\n',
             "Core/Storage/Store.cpp:1: includes ../AI/Service.h (Core/AI/Service.h), a floor above"),
            ("component importing a page module", "Views/Components/Card.qml", "import QtQuick\nimport Ombrix.Daily 1.0\n",
             "Views/Components/Card.qml:2: imports Ombrix.Daily, a page above the components"),
            ("component importing a page folder", "Views/Components/Card.qml", 'import "../Settings" as S\n',
             'Views/Components/Card.qml:1: imports "../Settings" (Views/Settings), a page above the components'),
        ]
        for name, path, text, expected in cases:
            with self.subTest(name):
                status, lines = check({path: text})
                self.assertEqual(status, 1)
                self.assertEqual(lines, [expected])

    def test_includes_and_imports_that_keep_to_their_floor_pass(self):
        status, lines = check({
            # Down, in every form; a room includes another room of its floor.
            "Views/Daily/DailyPageModel.cpp": '#include "DailyPageModel.h"\n#include "Core/Daily/Recap.h"\n'
                                              "#include <Core/Storage/Store.h>\n#include <QObject>\n"
                                              '#include "../../Utilities/Text.h"\n',
            "Core/Daily/Recap.cpp": '#include "../AI/Service.h"\n#include <Platform/Clock.h>\n',
            # A header of the same name that is not ours.
            "Utilities/Text.cpp": "#include <Views/Missing.h>\n",
            # Pages import the components and each other; components import components.
            "Views/Daily/DailyPage.qml": 'import QtQuick\nimport Ombrix.Components\nimport Ombrix.Settings\nimport "../Settings"\n',
            "Views/Components/Card.qml": 'import QtQuick.Controls as C\nimport Ombrix.Components\nimport "."\n',
        })
        self.assertEqual(lines, [])
        self.assertEqual(status, 0)


if __name__ == "__main__":
    unittest.main()
