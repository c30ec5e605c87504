{ Compiles an HTML Help project (.hhp) into a .chm with Free Pascal's CHM writer, as chmcmd does, but
  records each topic of the context map under its name inside the file. chmcmd 3.2.2 records the
  topic's path on the build machine instead (/home/.../index.html), so HH_HELP_CONTEXT finds the
  number and then opens a page that is not there.
  Usage: pondhelpc PROJECT.hhp }
program pondhelpc;

{$mode objfpc}{$H+}

uses
  {$ifdef unix}cwstring,{$endif} Classes, SysUtils, chmwriter, chmfilewriter;

type
  TContextMapProject = class(TChmProject)
  public
    procedure WriteChm(AOutStream: TStream); override;
  end;

procedure TContextMapProject.WriteChm(AOutStream: TStream);
var
  Writer: TChmWriter;
  Node: TChmContextNode;
  I: Integer;
begin
  LoadSitemaps;
  if ScanHtmlContents then
    ScanHtml;
  Writer := TChmWriter.Create(AOutStream, False);
  try
    Writer.OnGetFileData := @GetData;
    Writer.OnLastFile := @LastFileAdded;
    Writer.FilesToCompress.AddStrings(Files);
    Writer.FilesToCompress.AddStrings(OtherFiles);
    Writer.DefaultPage := DefaultPage;
    Writer.Title := Title;
    Writer.DefaultFont := DefaultFont;
    Writer.FullTextSearch := MakeSearchable;
    Writer.HasBinaryTOC := False; // the text contents file serves; a binary one needs the writer's own site map
    Writer.HasBinaryIndex := MakeBinaryIndex;
    Writer.IndexName := IndexFileName;
    Writer.TocName := TableOfContentsFileName;
    Writer.ReadmeMessage := ReadmeMessage;
    Writer.DefaultWindow := DefaultWindow;
    Writer.LocaleID := LocaleID;
    for I := 0 to Files.Count - 1 do
    begin
      Node := TChmContextNode(Files.Objects[I]);
      if not FileExists(ProjectDir + Files[I]) then
        raise Exception.Create('The topic ' + Files[I] + ' is missing');
      if Assigned(Node) and (Node.ContextNumber <> 0) then
        Writer.AddContext(Node.ContextNumber, Files[I]);
    end;
    if Windows.Count > 0 then
      Writer.Windows := Windows;
    Writer.Execute;
  finally
    Writer.Free;
  end;
end;

var
  Project: TContextMapProject;
  Output: TFileStream;
begin
  if ParamCount <> 1 then
  begin
    WriteLn(StdErr, 'usage: pondhelpc PROJECT.hhp');
    Halt(1);
  end;
  Project := TContextMapProject.Create;
  try
    try
      Project.LoadFromHhp(ParamStr(1), False);
      Output := TFileStream.Create(Project.OutputFileName, fmCreate);
      try
        Project.WriteChm(Output);
      finally
        Output.Free;
      end;
    except
      on E: Exception do
      begin
        WriteLn(StdErr, 'pondhelpc: ', E.Message);
        Halt(2);
      end;
    end;
  finally
    Project.Free;
  end;
end.
