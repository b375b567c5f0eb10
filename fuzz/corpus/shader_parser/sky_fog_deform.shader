textures/skies/space
{
	skyparms env/space1 512 -
	surfaceparm sky
	surfaceparm noimpact
	q3map_sun 1 1 1 100 220 35
	{
		clampmap textures/skies/stars.tga
		tcMod scale 3 3
	}
}

textures/liquids/fog
{
	fogparms ( 0.5 0.2 0.1 ) 512
	surfaceparm fog
	surfaceparm trans
	deformVertexes wave 100 sin 0 1 0 0.5
	deformVertexes move 0 0 3 sin 0 1 0 0.5
	deformVertexes bulge 3 2 1
	deformVertexes normal 0.5 sin 0 2 1
	deformVertexes autosprite2
	sort decal
}
textures/water/calm { surfaceparm water
	fogvars (0.1 0.1 0.3) 1024
	{ map textures/water/calm.jpg blendfunc blend }
}
