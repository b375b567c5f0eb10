// Quake III style stages
textures/base_wall/glow
{
	qer_editorimage textures/base_wall/glow.tga
	surfaceparm nomarks
	surfaceparm nolightmap
	cull disable
	{
		map $lightmap
		rgbGen identity
	}
	{
		map textures/base_wall/glow.tga
		blendFunc GL_DST_COLOR GL_ZERO
		rgbGen wave sin 0.5 0.5 0 1
		tcMod scroll 0.1 -0.2
		tcMod rotate 30
		tcMod stretch triangle 0.8 0.2 0 1
		tcMod turb 0 0.25 0 0.5
		tcMod transform 1 0 0 1 0.5 0.5
		tcMod scale 2 0.5
	}
	{
		animMap 8 textures/a/f1.tga textures/a/f2.tga textures/a/f3.tga
		blendfunc add
		alphaFunc GE128
		depthFunc equal
		depthWrite
		tcGen environment
	}
}
