# The peer of the asset file benchmarks: Godot 3's binary scene format. Builds a scene of one root and
# COUNT child Spatial nodes (a node with a transform, like a game object with its Transform), saves it
# as a binary .scn, then loads and instances it ITERATIONS times without the resource cache.
# Prints one "save_usec", one "file_bytes" and ITERATIONS "load_usec" lines; the benchmark program
# reads them. Run: godot3-server --no-window -s godot_scene_load.gd --count=N --iterations=K --out=PATH
extends SceneTree

func _arg(name, fallback):
	for arg in OS.get_cmdline_args():
		if arg.begins_with("--" + name + "="):
			return arg.substr(name.length() + 3, arg.length())
	return fallback

func _init():
	var count = int(_arg("count", "10000"))
	var iterations = int(_arg("iterations", "5"))
	var path = _arg("out", "/tmp/zentu-godot-bench.scn")

	var root = Spatial.new()
	root.name = "Root"
	for i in range(count):
		var node = Spatial.new()
		node.name = "Node%d" % i
		node.transform = Transform(Basis(Vector3(0, 1, 0), 0.25), Vector3(i, 1, 2))
		root.add_child(node)
		node.owner = root
	var packed = PackedScene.new()
	packed.pack(root)
	root.free()

	var start = OS.get_ticks_usec()
	var error = ResourceSaver.save(path, packed)
	print("save_usec %d" % (OS.get_ticks_usec() - start))
	if error != OK:
		print("error %d" % error)
		quit()
		return
	var file = File.new()
	file.open(path, File.READ)
	print("file_bytes %d" % file.get_len())
	file.close()

	for i in range(iterations):
		start = OS.get_ticks_usec()
		var scene = ResourceLoader.load(path, "", true)
		var instance = scene.instance()
		print("load_usec %d" % (OS.get_ticks_usec() - start))
		instance.free()
	quit()
