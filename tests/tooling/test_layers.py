"""The arrows between the source folders: every #include of our own headers runs down the
layers (or stays in its folder), and the game's portable folders never see a platform.
Checked on the real tree, and on small scratch trees that break each rule once, so that
the checker is known to catch what it is there for."""
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from helpers import temp_folder  # noqa: E402

# Lower numbers are lower layers. A file may include from its own layer's folder, or from
# any lower layer; folders of one layer do not include each other.
LAYERS = {
    "common/text": 0,
    "common/system": 1,
    "common/files": 1,
    "common/speech": 1,
    "common/media": 1,
    "common/sessions": 2,
    "common": 2,  # drawing helpers and focus, on the media types
    "common/media/sdl": 2,
    "common/media/web": 2,
    "common/household": 3,
    "kelmiro": 4,
    "kelmiro/widgets": 5,
    "kelmiro/players": 6,
    "kelmiro/senses": 6,
    "kelmiro/records": 6,
    "kelmiro/desktop": 7,
    "kelmiro/web": 7,
    "kelmiro/report": 7,
}
# The include roots, searched in this order after the including file's own folder.
INCLUDE_ROOTS = ["common", "kelmiro"]
# Headers of a platform that no portable folder may include.
PLATFORM_HEADERS = re.compile(r"^(SDL2?/|SDL[_.]|emscripten|windows\.h|unistd\.h|fcntl\.h|sys/)")
PORTABLE = {"common/text", "common/sessions", "common/household", "common", "kelmiro",
            "kelmiro/widgets", "kelmiro/players", "kelmiro/senses", "kelmiro/records"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def folder_of(relative):
    return os.path.dirname(relative).replace(os.sep, "/")


def resolve(root, including, name):
    """The including file's folder first, then the roots; None for a header not ours."""
    for base in [folder_of(including)] + INCLUDE_ROOTS:
        candidate = os.path.normpath(os.path.join(base, name)).replace(os.sep, "/")
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def problems(root):
    """Each include that breaks a rule, as 'file: what'."""
    found = []
    for layer_folder in sorted(LAYERS):
        folder = os.path.join(root, layer_folder)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".cpp", ".hpp")):
                continue
            relative = f"{layer_folder}/{name}"
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                text = f.read()
            # A platform's own file may use its platform: that is what it is for.
            own_platform = re.search(r"_(posix|linux|windows|web|speechd|sapi|web_speech|fontconfig)\.cpp$", name)
            for kind, header in INCLUDE.findall(text):
                if layer_folder in PORTABLE and not own_platform and PLATFORM_HEADERS.match(header):
                    found.append(f"{relative}: a portable file includes the platform's {header}")
                    continue
                if kind != '"':
                    continue
                target = resolve(root, relative, header)
                if target is None:
                    continue
                target_folder = folder_of(target)
                if target_folder == layer_folder or target_folder not in LAYERS:
                    continue
                if LAYERS[target_folder] >= LAYERS[layer_folder]:
                    found.append(f"{relative}: includes {target} from layer {LAYERS[target_folder]}, "
                                 f"not below its own ({LAYERS[layer_folder]})")
    return found


def write(root, relative, text):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


class LayersTest(unittest.TestCase):
    def test_the_tree_keeps_every_arrow(self):
        self.assertEqual(problems(ROOT), [])
        # Every folder named above exists: a folder renamed away would pass unchecked.
        missing = [f for f in LAYERS if not os.path.isdir(os.path.join(ROOT, f))]
        self.assertEqual(missing, [])

    def test_each_kind_of_wrong_arrow_is_caught(self):
        cases = [
            # (files of a scratch tree, the problem that must be named)
            ({"common/sessions/row.hpp": '#include "household/who.hpp"\n',
              "common/household/who.hpp": ""},
             "common/sessions/row.hpp: includes common/household/who.hpp"),
            ({"kelmiro/choice_engine.hpp": '#include "senses/sound.hpp"\n',
              "kelmiro/senses/sound.hpp": ""},
             "kelmiro/choice_engine.hpp: includes kelmiro/senses/sound.hpp"),
            ({"kelmiro/senses/sound.hpp": '#include "players/screens.hpp"\n',
              "kelmiro/players/screens.hpp": ""},
             "kelmiro/senses/sound.hpp: includes kelmiro/players/screens.hpp"),
            ({"common/text/utf8.cpp": '#include "levels.hpp"\n', "kelmiro/levels.hpp": ""},
             "common/text/utf8.cpp: includes kelmiro/levels.hpp"),
            ({"kelmiro/ui.cpp": "#include <SDL2/SDL.h>\n"},
             "kelmiro/ui.cpp: a portable file includes the platform's SDL2/SDL.h"),
        ]
        for files, expected in cases:
            with self.subTest(expected=expected):
                root = temp_folder(self, "kelmiro-layers-")
                for relative, text in files.items():
                    write(root, relative, text)
                found = problems(root)
                self.assertEqual(len(found), 1, found)
                self.assertTrue(found[0].startswith(expected), found)

    def test_arrows_down_and_a_platform_file_pass(self):
        root = temp_folder(self, "kelmiro-layers-")
        write(root, "kelmiro/senses/sound.hpp", '#include "choice_engine.hpp"\n#include "text/utf8.hpp"\n')
        write(root, "kelmiro/choice_engine.hpp", '#include "sessions/row.hpp"\n')
        write(root, "common/sessions/row.hpp", '#include "files/durable_file.hpp"\n')
        write(root, "common/files/durable_file.hpp", "")
        write(root, "common/text/utf8.hpp", "")
        write(root, "kelmiro/platform_utils_linux.cpp", "#include <unistd.h>\n")
        self.assertEqual(problems(root), [])


if __name__ == "__main__":
    unittest.main()
