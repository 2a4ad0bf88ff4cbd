-- The rows of the game's text tables (TextAsset/Txts/*.txt): one public
-- field per cell, in cell order.
quill.class("HotUpdateScripts.Game.ItemRow", {
  fields = { { "id", "int32", public = true }, { "name", "string", public = true },
             { "price", "int32", public = true }, { "tint", "Engine.Vector3", public = true } },
})

quill.class("HotUpdateScripts.Game.MonsterRow", {
  fields = { { "id", "int32", public = true }, { "name", "string", public = true }, { "hp", "int32", public = true },
             { "speed", "float", public = true }, { "damage", "int32", public = true }, { "gold", "int32", public = true },
             { "tint", "Engine.Vector3", public = true }, { "scale", "float", public = true } },
})

-- The store's profile answer, read with the JSON mapper.
quill.class("HotUpdateScripts.Game.Profile", {
  fields = { { "name", "string", public = true }, { "avatar", "string", public = true },
             { "openid", "string", public = true }, { "unionid", "string", public = true } },
})
