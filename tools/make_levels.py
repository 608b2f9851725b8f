#!/usr/bin/env python3
"""Writes the level scenes Level2 .. Level6 (assets/scenes/LevelN.json).

Everything that is not the track (camera, the car with all its part models, the merge
platform and docks, buttons, labels, canvas, templates, the rivals beside the track and
the best-distance marker) is taken from the hand-made
assets/scenes/Level1.json; each level gets its own track: barriers with their stop
points, walls and reset triggers, bomb launchers, fires, dust clouds, question-mark
pickups and the finish, placed from the run window's geometry so that every level
needs a known set of part levels and can be finished with them.

The output is the same on every run, so regenerating changes nothing unless this
file or Level1.json does.

    python3 tools/make_levels.py [assets folder]
"""
import copy
import json
import os
import sys

# How a level is laid out. The run window's far end at car level c (the sum of the
# nitro, wheel, engine and roller levels) is E(c) = first + zmul * (5c - 5) + 5, so a
# thing placed just beyond E(c) is met once the car reaches level c and not before.
#
#   types     how many main part kinds the shop draws (the item's upgradertypeCount:
#             2 = wheel and nitro, 3 adds the engine, 4 the roller); a car can reach
#             level 4 * types at most
#   need      the car level whose window reaches the finish (and the one below does not)
#   zmul      the window step scale (the car's positionerZMultiplier): a longer track
#             for the same part levels
#   barriers  (kind, level, c): a digger or chain barrier met at car level c that
#             holds the window until the car's digger or chain reaches its level;
#             each has a reset trigger behind it that uses the digger and chain up,
#             so every barrier costs fresh items
#   questions, dust, fires: the car levels at which the car meets them
#
# Each level asks for more than the one before: a car level as high or higher, as many
# part kinds or more, a higher sum of barrier levels, and a finish further away. The
# values were tuned with the automatic player (game --headless --bot) on a fresh store:
# it finishes Level2 in about 4 simulated minutes and Level6 in about 10.
LEVELS = [
    {"scene": "Level2", "types": 3, "need": 8, "zmul": 2.0,
     "barriers": [("digger", 1, 3), ("chain", 1, 5), ("digger", 1, 7)],
     "questions": [4], "dust": [2, 6], "fires": [4]},
    {"scene": "Level3", "types": 3, "need": 8, "zmul": 2.3,
     "barriers": [("digger", 1, 3), ("chain", 1, 5), ("digger", 2, 7)],
     "questions": [4, 6], "dust": [2, 6], "fires": [4, 6]},
    {"scene": "Level4", "types": 4, "need": 9, "zmul": 2.4,
     "barriers": [("digger", 1, 3), ("chain", 1, 4), ("digger", 1, 6), ("chain", 2, 8)],
     "questions": [2, 5, 7], "dust": [2, 5, 7], "fires": [2, 5, 7]},
    {"scene": "Level5", "types": 4, "need": 9, "zmul": 2.7,
     "barriers": [("digger", 2, 3), ("chain", 1, 4), ("digger", 1, 6), ("chain", 1, 7), ("digger", 1, 8)],
     "questions": [2, 5], "dust": [2, 5], "fires": [5]},
    {"scene": "Level6", "types": 4, "need": 9, "zmul": 3.0,
     "barriers": [("digger", 2, 3), ("chain", 1, 4), ("digger", 1, 5), ("chain", 1, 6), ("digger", 1, 7),
                  ("chain", 1, 8)],
     "questions": [2], "dust": [2, 6], "fires": [2, 7]},
]



# The sky colours ("_Color1" overhead, "_Color2" at the horizon) of the zones after the
# first, per level in turn.
SKY_PALETTES = [
    [([0.95, 0.55, 0.35], [1.0, 0.85, 0.6])],
    [([0.3, 0.75, 0.7], [0.85, 1.0, 0.9]), ([0.95, 0.6, 0.4], [1.0, 0.88, 0.7])],
    [([0.55, 0.45, 0.85], [0.95, 0.8, 0.95])],
    [([0.95, 0.45, 0.3], [1.0, 0.8, 0.5]), ([0.25, 0.3, 0.6], [0.7, 0.55, 0.75])],
    [([0.2, 0.25, 0.5], [0.85, 0.5, 0.45]), ([0.45, 0.65, 0.95], [0.9, 0.95, 1.0])],
]

# The parts a question-mark pickup offers, in the order the shop's part kinds come in.
QUESTION_PARTS = ["nitro", "wheel", "engine", "roller"]

# Level limits of the parts (the car's model lists hold one entry per level).
MAIN_PART_MAX = 4
BARRIER_PART_MAX = 2

# The children of the track root that every level keeps; every other object of Level1
# that hangs on the track belongs to its own track and serves only as a prototype.
TRACK_KEEP = {"Road", "MinPos", "MaxPos"}

# Fields whose texts are not object names, so renaming never touches them.
NOT_NAMES = {"type", "call", "tag", "text", "kind", "shape", "layer", "id", "clip", "renderMode", "obstacleType",
             "upgraderType"}

# Clearances along the track, in units.
STOP_BEFORE_END = 2.0     # a barrier's stop point lies this far short of E(c)
WALL_BEYOND_END = 2.0     # a digger wall's centre lies this far beyond E(c)
DIGGER_RESET_BEYOND = 1.5  # the reset trigger of a digger barrier, beyond E(c)
CHAIN_BEYOND_END = 0.5    # a chain barrier's centre, beyond E(c)
CHAIN_RESET_BEHIND = 0.5  # its reset trigger, behind the barrier
QUESTION_BEYOND = 1.0
DUST_BEYOND = 2.5
FIRE_BEYOND = 5.0
BOMBER_SIDE = 6.0         # launchers stand beside the road ...
BOMBER_BEFORE_WALL = 5.0  # ... this far short of the wall they shoot at
ROAD_MARGIN = 10.0


def fail(message):
    sys.exit("make_levels: " + message)


def num(x):
    """A position value as written: 3 decimals, whole numbers without a point."""
    x = round(float(x), 3)
    return int(x) if x == int(x) else x


def flatten(objects, parent=None, out=None):
    """(object, enclosing parent name) for every object, children included."""
    if out is None:
        out = []
    for o in objects:
        out.append((o, parent))
        flatten(o.get("children", []), o["name"], out)
    return out


def names_in(obj):
    return [o["name"] for o, _ in flatten([obj])]


def rename(value, mapping, key=None):
    """Deep copy of value with every object name in mapping replaced."""
    if isinstance(value, dict):
        return {k: rename(v, mapping, k) for k, v in value.items()}
    if isinstance(value, list):
        return [rename(v, mapping, key) for v in value]
    if isinstance(value, str) and key not in NOT_NAMES:
        return mapping.get(value, value)
    return value


class Template:
    """Level1 split into what every level shares and the prototypes of track objects."""

    def __init__(self, level1):
        self.scene = level1
        objects = level1["objects"]
        by_name = {o["name"]: (o, p) for o, p in flatten(objects)}

        def need(name):
            if name not in by_name:
                fail("Level1.json has no object named '%s'" % name)
            return by_name[name][0]

        self.car = next((o for o, _ in flatten(objects) if o.get("tag") == "Player"), None)
        if self.car is None or self.car["name"] != "Car1":
            fail("Level1.json must hold the car 'Car1' tagged Player")
        component(self.car, "CarLevelManager")
        track = need("Track")
        if track.get("pos", [0, 0, 0]) != [0, 0, 0] or "rot" in track:
            fail("the track root must sit at the origin, unrotated")

        # Prototypes, copied before anything is removed.
        self.proto = {name: copy.deepcopy(need(name)) for name in (
            "DiggerBarrier1Stop", "DiggerBarrier1", "ChainBarrier1Stop", "ChainBarrier1", "Finish",
            "DustCloud", "QuestionPickup", "Bomber1", "DiggerWall1", "Fire1", "ChainReset1", "SkyZone1")}
        self.road = need("Road")
        self.first_z = float(need("MinPos").get("pos", [0, 0, 0])[2])

        # Sizes the layout is computed from.
        self.car_front = box(self.car)[5] / 2 + box(self.car)[2]
        self.finish_half = box(self.proto["Finish"])[5] / 2
        body = need("Body")
        digger = need("Digger1")
        blade = need("Digger1Blade")
        self.blade_front = (z_of(body) + z_of(digger) + z_of(blade) + box(blade)[2] + box(blade)[5] / 2)
        wall = self.proto["DiggerWall1"]
        part = wall["children"][0]
        self.wall_offset = z_of(wall)  # from its barrier
        self.wall_half = box(part)[5] / 2
        self.reset_half = box(self.proto["ChainReset1"])[5] / 2

        # What the levels share: Level1 without its track objects.
        dropped = set()
        for o, parent in flatten(objects):
            if parent == "Track" and o["name"] not in TRACK_KEEP:
                dropped.add(o["name"])
        changed = True
        while changed:  # top-level objects hung on a dropped one, or on the track
            changed = False
            for o in objects:
                if o["name"] in dropped:
                    continue
                p = o.get("parent")
                if p in dropped or (p == "Track" and o is not self.car):
                    dropped.add(o["name"])
                    changed = True
        self.dropped = dropped

    def shared(self):
        scene = copy.deepcopy(self.scene)
        scene["objects"] = [o for o in scene["objects"] if o["name"] not in self.dropped]
        track = next(o for o in scene["objects"] if o["name"] == "Track")
        track["children"] = [c for c in track.get("children", []) if c["name"] not in self.dropped]
        return scene


def component(obj, type_name):
    for c in obj.get("components", []):
        if c.get("type") == type_name:
            return c
    fail("object '%s' has no %s" % (obj["name"], type_name))


def box(obj):
    b = obj.get("collider", {}).get("box")
    if not b or len(b) != 6:
        fail("object '%s' needs a box collider" % obj["name"])
    return [float(v) for v in b]


def z_of(obj):
    return float(obj.get("pos", [0, 0, 0])[2])


def placed(proto, mapping, pos):
    obj = rename(proto, mapping)
    obj["pos"] = [num(v) for v in pos]
    return obj


def indexed(base, k):
    """Renames a Level1 prototype numbered 1 (Fire1, Fire1Flames ...) to number k."""
    return lambda name: name.replace(base + "1", base + str(k), 1) if name.startswith(base + "1") else name


def suffixed(k):
    """Level1's unnumbered names (QuestionPickup ...) stay for the first copy, then get k."""
    return lambda name: name if k == 1 else name + str(k)


def mapping_for(proto, fn, extra=None):
    m = {n: fn(n) for n in names_in(proto)}
    if extra:
        m.update(extra)
    return m


def build_level(t, layout):
    scene_name = layout["scene"]
    types, need, zmul = layout["types"], layout["need"], layout["zmul"]
    if not 2 <= types <= 4:
        fail("%s: types must be 2, 3 or 4" % scene_name)
    if not 2 <= need <= MAIN_PART_MAX * types:
        fail("%s: a car with %d part kinds cannot reach level %d" % (scene_name, types, need))

    def end(c):
        return t.first_z + zmul * (5 * c - 5) + 5

    finish_z = end(need) - 2.5 * zmul + t.car_front + t.finish_half
    if not end(need - 1) + t.car_front < finish_z - t.finish_half < end(need) + t.car_front:
        fail("%s: the finish does not sit between the windows of levels %d and %d" % (scene_name, need - 1, need))

    scene = t.shared()
    objects = scene["objects"]
    track = next(o for o in objects if o["name"] == "Track")
    children = track["children"]

    road = next(c for c in children if c["name"] == "Road")
    road_start = float(t.road["pos"][2]) - float(component(t.road, "MeshRenderer")["size"][2]) / 2
    road_end = finish_z + ROAD_MARGIN
    road["pos"] = [road["pos"][0], road["pos"][1], num((road_start + road_end) / 2)]
    component(road, "MeshRenderer")["size"][2] = num(road_end - road_start)

    on_track = []   # (z, object) hung on the track root from outside it
    in_track = []   # (z, [objects]) children of the track root
    barrier_names = []
    used_levels = set()
    counts = {"digger": 0, "chain": 0}
    walls = 0

    for kind, level, c in layout["barriers"]:
        if not 1 <= level <= BARRIER_PART_MAX:
            fail("%s: barrier levels go from 1 to %d" % (scene_name, BARRIER_PART_MAX))
        if not 2 <= c < need:
            fail("%s: a barrier must be met between levels 2 and %d" % (scene_name, need - 1))
        used_levels.add(c)
        counts[kind] += 1
        k = counts[kind]
        e = end(c)
        stop_z = e - STOP_BEFORE_END
        if kind == "digger":
            base = "DiggerBarrier"
            wall_z = e + WALL_BEYOND_END
            barrier_z = wall_z - t.wall_offset
            reset_z = e + DIGGER_RESET_BEYOND
            # Held at the stop point, a digger below the barrier's level must not reach
            # the wall; at the window's end a strong enough one must.
            if stop_z + t.blade_front >= wall_z - t.wall_half:
                fail("%s: the digger reaches wall %d from its stop point" % (scene_name, k))
            if e + t.blade_front <= wall_z - t.wall_half:
                fail("%s: the digger cannot reach wall %d" % (scene_name, k))
        else:
            base = "ChainBarrier"
            barrier_z = e + CHAIN_BEYOND_END
            reset_z = barrier_z + CHAIN_RESET_BEHIND
        if stop_z + t.car_front >= reset_z - t.reset_half or e + t.car_front <= reset_z - t.reset_half:
            fail("%s: the reset trigger of %s%d is misplaced" % (scene_name, base, k))
        name = "%s%d" % (base, k)
        barrier_names.append(name)
        proto_barrier = t.proto[base + "1"]
        m = mapping_for(proto_barrier, indexed(base, k))
        m[base + "1Stop"] = name + "Stop"
        stop = placed(t.proto[base + "1Stop"], m, [0, 0, stop_z])
        barrier = placed(proto_barrier, m, [proto_barrier["pos"][0], proto_barrier["pos"][1], barrier_z])
        oc = component(barrier, "ObstacleController")
        oc["level"] = level
        oc["obstacleType"] = kind
        oc["id"] = "%s_%s" % (scene_name, name)
        # The level number floats over the barrier, as the player reads it.
        for o, _ in flatten([barrier]):
            if o["name"].endswith("LabelText"):
                o["ui"]["text"] = "%s %d" % (kind.upper(), level)
        oc["obstaclePos"] = name + "Stop"
        in_track.append((stop_z, [stop, barrier]))

        reset_name = "%sReset%d" % ("Digger" if kind == "digger" else "Chain", k)
        reset = placed(t.proto["ChainReset1"], {"ChainReset1": reset_name, "ChainBarrier1": name}, [0, 0, reset_z])
        component(reset, "DiggerChainReseter")["obs"] = name
        on_track.append((reset_z, reset))

        if kind == "digger":
            walls += 1
            wall_proto = t.proto["DiggerWall1"]
            wm = mapping_for(wall_proto, indexed("DiggerWall", walls), {"DiggerBarrier1": name})
            wall = rename(wall_proto, wm)
            wall["parent"] = name
            on_track.append((wall_z, wall))
            # A launcher beside each wall, on alternating sides. Level1's bombs are
            # weaker than its wall, so they break the wall into its parts without
            # bringing it down; should they ever bring one down, the reset trigger still
            # passes the barrier.
            side = 1 if walls % 2 else -1
            bomber_proto = t.proto["Bomber1"]
            bm = mapping_for(bomber_proto, indexed("Bomber", walls))
            bomber = placed(bomber_proto, bm, [side * BOMBER_SIDE, 0, wall_z - BOMBER_BEFORE_WALL])
            launcher = component(bomber, "Bomber")
            fx, fy, fz = launcher["force"]
            launcher["force"] = [num(-side * abs(fx)), fy, fz]
            on_track.append((wall_z - BOMBER_BEFORE_WALL, bomber))

    for i, c in enumerate(layout["questions"], 1):
        if c in used_levels or not 2 <= c < need:
            fail("%s: a question pickup at level %d meets a barrier or the finish" % (scene_name, c))
        z = end(c) + QUESTION_BEYOND
        proto = t.proto["QuestionPickup"]
        pickup = placed(proto, mapping_for(proto, suffixed(i)), [0, 0, z])
        # The offers take turns over the part kinds the shop draws in this level.
        part = QUESTION_PARTS[(i - 1) % types]
        for o, _ in flatten([pickup]):
            for c in o.get("components", []):
                if c.get("type") == "QuestionUpgrader":
                    c["upgraderType"] = part
            if o["name"] == suffixed(i)("QuestionPartText"):
                o["ui"]["text"] = "UPGRADE " + part.upper()
        on_track.append((z, pickup))
    for i, c in enumerate(layout["dust"], 1):
        z = end(c) + DUST_BEYOND
        proto = t.proto["DustCloud"]
        on_track.append((z, placed(proto, mapping_for(proto, suffixed(i)), [0, 0, z])))
    for i, c in enumerate(layout["fires"], 1):
        z = end(c) + FIRE_BEYOND
        if z >= finish_z - t.finish_half - 1:
            fail("%s: fire %d lies on the finish" % (scene_name, i))
        proto = t.proto["Fire1"]
        on_track.append((z, placed(proto, mapping_for(proto, indexed("Fire", i)), [0, 0, z])))

    # Sky zones along the road: the first has the colours the sky starts with (Level1's),
    # the later ones blend toward the level's own as the car crosses into them.
    palettes = SKY_PALETTES[(LEVELS.index(layout)) % len(SKY_PALETTES)]
    zone_proto = t.proto["SkyZone1"]
    first_colours = component(zone_proto, "SceneVisualSettings")
    zones = [(first_colours["skyboxColor1"], first_colours["skyboxColor2"])] + palettes
    zone_len = (road_end - road_start) / len(zones)
    for k, (c1, c2) in enumerate(zones, 1):
        zone = placed(zone_proto, {"SkyZone1": "SkyZone%d" % k}, [0, zone_proto["pos"][1],
                                                               num(road_start + zone_len * (k - 0.5))])
        zone["collider"]["box"][5] = num(zone_len)
        settings = component(zone, "SceneVisualSettings")
        settings["skyboxColor1"], settings["skyboxColor2"] = c1, c2
        children.append(zone)

    finish = placed(t.proto["Finish"], {}, [0, 0, finish_z])
    in_track.sort(key=lambda e: e[0])
    for _, objs in in_track:
        children.extend(objs)
    children.append(finish)
    on_track.sort(key=lambda e: e[0])
    objects.extend(o for _, o in on_track)

    # The bot car trails the player's no further than this level's finish.
    bot = next((o for o in objects if o["name"] == "BotCar"), None)
    if bot is not None:
        component(bot, "BotCar")["maxZ"] = num(finish_z)

    # The car: its barriers in track order, and the window step of this level.
    car = next(o for o in objects if o["name"] == "Car1")
    clm = component(car, "CarLevelManager")
    clm["obstacles"] = barrier_names
    clm["positionerZMultiplier"] = zmul
    item = scene.get("templates", {}).get("Item")
    if item is None:
        fail("Level1.json has no 'Item' template")
    component(item, "Upgrader")["upgradertypeCount"] = types

    names = [o["name"] for o, _ in flatten(objects)]
    twice = sorted({n for n in names if names.count(n) > 1})
    if twice:
        fail("%s: object names used twice: %s" % (scene_name, ", ".join(twice)))
    return scene


# ---- output in the layout of the hand-made scene ----

def dump_value(v):
    return json.dumps(v, ensure_ascii=False)


def dump_object(o, indent):
    pad = " " * indent
    head = {k: v for k, v in o.items() if k not in ("components", "children")}
    text = pad + dump_value(head)[:-1]
    comps = o.get("components")
    kids = o.get("children")
    if not comps and not kids:
        if "components" in o:
            text += ', "components": []'
        return text + "}"
    if comps is not None:
        if len(comps) <= 1 and not kids and len(dump_value(head) + dump_value(comps)) < 200:
            text += ', "components": ' + dump_value(comps)
        else:
            text += ",\n" + pad + ' "components": [\n'
            text += ",\n".join(pad + "  " + dump_value(c) for c in comps) + "]"
    if kids:
        text += ",\n" + pad + ' "children": [\n'
        text += ",\n".join(dump_object(c, indent + 2) for c in kids) + "]"
    return text + "}"


def dump_scene(scene):
    parts = ['{"objects": [']
    parts.append(",\n".join(dump_object(o, 1) for o in scene["objects"]))
    parts.append("],")
    templates = scene.get("templates", {})
    parts.append(' "templates": {')
    parts.append(",\n".join(" " + dump_value(name) + ": " + dump_value(body) for name, body in templates.items()) + "}")
    rest = {k: v for k, v in scene.items() if k not in ("objects", "templates")}
    for k, v in rest.items():
        parts[-1] += ",\n " + dump_value(k) + ": " + dump_value(v)
    parts.append("}")
    return "\n".join(parts) + "\n"


def main():
    assets = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                                  "assets")
    scenes = os.path.join(assets, "scenes")
    with open(os.path.join(scenes, "Level1.json"), encoding="utf-8") as f:
        template = Template(json.load(f))
    for layout in LEVELS:
        text = dump_scene(build_level(template, layout))
        json.loads(text)  # what is written must read back
        path = os.path.join(scenes, layout["scene"] + ".json")
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        print("wrote " + os.path.relpath(path))


if __name__ == "__main__":
    main()
