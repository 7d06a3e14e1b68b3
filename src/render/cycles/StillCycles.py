# Renders a Pivora still job folder with Cycles. Run by Blender in the background:
#   blender --background --factory-startup --python StillCycles.py -- <job folder> [--pivora-cpu]
# Reads scene.json and the files beside it, writes "progress" while it works and render.png at the end.
import array
import json
import math
import os
import re
import sys
import time

import bpy
from mathutils import Matrix

argv = sys.argv[sys.argv.index("--") + 1:]
folder = argv[0]
use_cpu = "--pivora-cpu" in argv
started = time.time()


def progress(phase, stage, completed=None, total=None, remaining=None):
    status = {"phase": phase, "stage": stage}
    if completed is not None:
        status["completedSamples"] = int(completed)
    if total is not None:
        status["totalSamples"] = int(total)
    if remaining is not None:
        status["remainingSeconds"] = float(remaining)
    temporary = os.path.join(folder, "progress.tmp")
    with open(temporary, "w") as out:
        json.dump(status, out)
    os.replace(temporary, os.path.join(folder, "progress"))


def matrix(rows):
    return Matrix([list(row) for row in rows])


def read_floats(name):
    values = array.array("f")
    with open(os.path.join(folder, name), "rb") as source:
        values.frombytes(source.read())
    return values


def read_indices(name):
    values = array.array("I")
    with open(os.path.join(folder, name), "rb") as source:
        values.frombytes(source.read())
    return values


def set_linear(image):
    for name in ("Linear", "Linear Rec.709", "Non-Color"):
        try:
            image.colorspace_settings.name = name
            return
        except TypeError:
            continue


description = json.load(open(os.path.join(folder, "scene.json")))
progress("preparing", "Building the Cycles scene…")

bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
if not use_cpu:
    try:
        preferences = bpy.context.preferences.addons["cycles"].preferences
        for kind in ("OPTIX", "CUDA", "HIP", "ONEAPI", "METAL"):
            try:
                preferences.compute_device_type = kind
            except TypeError:
                continue
            preferences.get_devices()
            if any(device.type != "CPU" for device in preferences.devices):
                for device in preferences.devices:
                    device.use = True
                scene.cycles.device = "GPU"
                break
    except Exception:
        scene.cycles.device = "CPU"
samples = int(description["samples"])
scene.cycles.samples = samples
scene.cycles.use_adaptive_sampling = False
scene.cycles.use_denoising = description["denoising"] != "off"
scene.cycles.max_bounces = 8
scene.render.resolution_x = int(description["width"])
scene.render.resolution_y = int(description["height"])
scene.render.resolution_percentage = 100
scene.render.film_transparent = True
scene.render.image_settings.file_format = "PNG"
scene.render.image_settings.color_mode = "RGBA"
scene.view_settings.view_transform = "Standard"
scene.render.threads_mode = "AUTO"

textures = []
for index in range(int(description["textureCount"])):
    path = os.path.join(folder, "texture-%d.tiff" % index)
    image = bpy.data.images.load(path) if os.path.exists(path) else None
    if image is not None:
        set_linear(image)
    textures.append(image)


def texture_node(nodes, links, uv, index):
    if index < 0 or index >= len(textures) or textures[index] is None:
        return None
    node = nodes.new("ShaderNodeTexImage")
    node.image = textures[index]
    links.new(uv.outputs["UV"], node.inputs["Vector"])
    return node


def build_shader(nodes, links, material):
    """The surface shader of one material; returns its shader output socket."""
    uv = nodes.new("ShaderNodeUVMap")
    uv.uv_map = "UVMap"
    color = material["color"]
    emission = material["emission"]
    roughness, metalness, kind, opacity = material["surface"]
    diffuse, emissive, rough, metal = material["textures"]
    if int(kind) in (1, 2, 3):
        # Unlit surfaces and light-emitting screens show their colour (and texture) as they are.
        shader = nodes.new("ShaderNodeEmission")
        source = texture_node(nodes, links, uv, emissive if int(kind) == 3 and emissive >= 0 else diffuse)
        base = emission if int(kind) == 3 else color
        shader.inputs["Color"].default_value = (base[0], base[1], base[2], 1)
        if source is not None:
            tint = nodes.new("ShaderNodeMixRGB")
            tint.blend_type = "MULTIPLY"
            tint.inputs["Fac"].default_value = 1
            tint.inputs["Color1"].default_value = (base[0], base[1], base[2], 1)
            links.new(source.outputs["Color"], tint.inputs["Color2"])
            links.new(tint.outputs["Color"], shader.inputs["Color"])
        output = shader.outputs["Emission"]
    else:
        shader = nodes.new("ShaderNodeBsdfPrincipled")
        shader.inputs["Base Color"].default_value = (color[0], color[1], color[2], 1)
        shader.inputs["Roughness"].default_value = roughness
        shader.inputs["Metallic"].default_value = metalness
        shader.inputs["Alpha"].default_value = color[3] * opacity
        source = texture_node(nodes, links, uv, diffuse)
        if source is not None:
            tint = nodes.new("ShaderNodeMixRGB")
            tint.blend_type = "MULTIPLY"
            tint.inputs["Fac"].default_value = 1
            tint.inputs["Color1"].default_value = (color[0], color[1], color[2], 1)
            links.new(source.outputs["Color"], tint.inputs["Color2"])
            links.new(tint.outputs["Color"], shader.inputs["Base Color"])
        for index, socket, channel in ((rough, "Roughness", 0), (metal, "Metallic", 0)):
            node = texture_node(nodes, links, uv, index)
            if node is not None:
                links.new(node.outputs["Color"], shader.inputs[socket])
        if max(emission[0], emission[1], emission[2]) > 0:
            shader.inputs["Emission"].default_value = (emission[0], emission[1], emission[2], 1)
            shader.inputs["Emission Strength"].default_value = 1
        output = shader.outputs["BSDF"]
    return output


def make_material(front, back=None):
    material = bpy.data.materials.new("Material")
    material.use_nodes = True
    material.blend_method = "BLEND"
    nodes = material.node_tree.nodes
    links = material.node_tree.links
    nodes.clear()
    out = nodes.new("ShaderNodeOutputMaterial")
    front_output = build_shader(nodes, links, front)
    if back is None:
        links.new(front_output, out.inputs["Surface"])
    else:
        back_output = build_shader(nodes, links, back)
        geometry = nodes.new("ShaderNodeNewGeometry")
        mix = nodes.new("ShaderNodeMixShader")
        links.new(geometry.outputs["Backfacing"], mix.inputs["Fac"])
        links.new(front_output, mix.inputs[1])
        links.new(back_output, mix.inputs[2])
        links.new(mix.outputs["Shader"], out.inputs["Surface"])
    return material


materials = description["materials"]
material_cache = {}


def material_for(front, back):
    key = (front, back)
    if key not in material_cache:
        material_cache[key] = make_material(materials[front], materials[back] if back is not None else None)
    return material_cache[key]


for index, mesh_description in enumerate(description["meshes"]):
    floats = read_floats("vertices-%d.bin" % index)
    indices = read_indices("indices-%d.bin" % index)
    count = int(mesh_description["vertices"])
    positions = [(floats[v * 20], floats[v * 20 + 1], floats[v * 20 + 2]) for v in range(count)]
    normals = [(floats[v * 20 + 4], floats[v * 20 + 5], floats[v * 20 + 6]) for v in range(count)]
    uvs = [(floats[v * 20 + 8], floats[v * 20 + 9]) for v in range(count)]
    faces = [(indices[t], indices[t + 1], indices[t + 2]) for t in range(0, len(indices) - 2, 3)]
    mesh = bpy.data.meshes.new(mesh_description["name"] or "Mesh")
    mesh.from_pydata(positions, [], faces)
    layer = mesh.uv_layers.new(name="UVMap")
    for loop in mesh.loops:
        layer.data[loop.index].uv = uvs[loop.vertex_index]
    usable = all(abs(n[0]) + abs(n[1]) + abs(n[2]) > 0 for n in normals)
    if usable:
        mesh.use_auto_smooth = True
        mesh.normals_split_custom_set_from_vertices(normals)
    for polygon in mesh.polygons:
        polygon.use_smooth = usable
    mesh.materials.append(material_for(int(mesh_description["material"]), mesh_description.get("backMaterial")))
    mesh.validate()
    scene.collection.objects.link(bpy.data.objects.new(mesh.name, mesh))

# Lights: the capture scales colours by intensity / 1000; a white surface facing a light of
# intensity 1000 is lit to its own colour, as in the real-time renderer.
frame_middle = [0.0, 0.0, 0.0]
for index, light in enumerate(description["lights"]):
    position, direction, color = light["position"], light["direction"], light["color"]
    strength = max(color[0], color[1], color[2])
    if strength <= 0:
        continue
    tint = (color[0] / strength, color[1] / strength, color[2] / strength)
    if position[3] == 0:
        data = bpy.data.lights.new("Light %d" % index, type="SUN")
        data.energy = math.pi * strength
        data.angle = 0
    else:
        data = bpy.data.lights.new("Light %d" % index, type="POINT")
        distance2 = sum((position[k] - frame_middle[k]) ** 2 for k in range(3))
        data.energy = 4 * math.pi * math.pi * strength * max(distance2, 1e-4)
        data.shadow_soft_size = 0
    data.color = tint
    light_object = bpy.data.objects.new(data.name, data)
    light_object.location = (position[0], position[1], position[2])
    if position[3] == 0:
        light_object.rotation_mode = "QUATERNION"
        light_object.rotation_quaternion = (-__import__("mathutils").Vector(direction[:3])).to_track_quat("Z", "Y")
    scene.collection.objects.link(light_object)

world = bpy.data.worlds.new("World")
scene.world = world
world.use_nodes = True
background = world.node_tree.nodes["Background"]
environment_color = description["environment"]
background.inputs["Strength"].default_value = float(description["environmentIntensity"])
background.inputs["Color"].default_value = (environment_color[0], environment_color[1], environment_color[2], 1)
if description["hasEnvironment"]:
    image = bpy.data.images.load(os.path.join(folder, "environment.tiff"))
    set_linear(image)
    texture = world.node_tree.nodes.new("ShaderNodeTexEnvironment")
    texture.image = image
    world.node_tree.links.new(texture.outputs["Color"], background.inputs["Color"])

camera_data = bpy.data.cameras.new("Camera")
projection = description["projection"]
focal = projection[1][1]
camera_data.sensor_fit = "VERTICAL"
if description["orthographic"]:
    camera_data.type = "ORTHO"
    camera_data.ortho_scale = 2.0 / focal * max(1.0, scene.render.resolution_x / scene.render.resolution_y)
else:
    camera_data.angle_y = 2 * math.atan(1.0 / focal) if focal > 0 else 0.8
if description["apertureRadius"] > 0:
    camera_data.dof.use_dof = True
    camera_data.dof.focus_distance = description["focusDistance"]
    camera_data.dof.aperture_fstop = (camera_data.lens / 1000.0) / (2 * description["apertureRadius"])
    if description["apertureBladeCount"] >= 3:
        camera_data.dof.aperture_blades = int(description["apertureBladeCount"])
camera = bpy.data.objects.new("Camera", camera_data)
camera.matrix_world = matrix(description["camera"])
scene.collection.objects.link(camera)
scene.camera = camera

sample_pattern = re.compile(r"Sample (\d+)/(\d+)")


def on_stats(_scene, stats=None):
    text = stats if isinstance(stats, str) else str(_scene)
    found = sample_pattern.search(text)
    if found:
        done, total = int(found.group(1)), int(found.group(2))
        elapsed = time.time() - started
        remaining = elapsed / done * (total - done) if done > 0 else None
        progress("sampling", "Sampling…", done, total, remaining)
    elif "Denoising" in text:
        progress("denoising", "Denoising…")


bpy.app.handlers.render_stats.append(on_stats)
progress("sampling", "Sampling…", 0, samples)
scene.render.filepath = os.path.join(folder, "render.png")
try:
    bpy.ops.render.render(write_still=True)
except RuntimeError as error:
    # Builds of Blender without a denoiser refuse to denoise: render the samples as they are.
    if not scene.cycles.use_denoising or "Denois" not in str(error):
        raise
    print("Pivora: this Blender cannot denoise; rendering without denoising")
    scene.cycles.use_denoising = False
    bpy.ops.render.render(write_still=True)
progress("saving", "Saving image…")
if not os.path.exists(os.path.join(folder, "render.png")):
    sys.exit(1)
