<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" tiledversion="1.8.2" name="barajado" tilewidth="32" tileheight="15" tilecount="10" columns="10">
 <image source="quindrel-tiles.png" width="320" height="15"/>
  <tile id="0">
   <properties>
    <property name="digito" type="int" value="0"/>
   </properties>
  </tile>
  <tile id="1">
   <properties>
    <property name="digito" type="int" value="7"/>
   </properties>
  </tile>
  <tile id="2">
   <properties>
    <property name="digito" type="int" value="4"/>
   </properties>
  </tile>
  <tile id="3">
   <properties>
    <property name="digito" type="int" value="1"/>
   </properties>
  </tile>
  <tile id="4">
   <properties>
    <property name="digito" type="int" value="8"/>
   </properties>
  </tile>
  <tile id="5">
   <properties>
    <property name="digito" type="int" value="5"/>
   </properties>
  </tile>
  <tile id="6">
   <properties>
    <property name="digito" type="int" value="2"/>
   </properties>
  </tile>
  <tile id="7">
   <properties>
    <property name="digito" type="int" value="9"/>
   </properties>
  </tile>
  <tile id="8">
   <properties>
    <property name="digito" type="int" value="6"/>
   </properties>
  </tile>
  <tile id="9">
   <properties>
    <property name="digito" type="int" value="3"/>
   </properties>
  </tile>
</tileset>
